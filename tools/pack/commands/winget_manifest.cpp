/*
 * Turns a built installer's facts and the [winget] settings of a manifest into the three YAML
 * files of winget's multi-file manifest, refusing any value winget's schema would reject.
 * MakeWingetManifests first checks that the four required settings are present, then runs each
 * setting and each installer value through the problem functions below. Those functions decode
 * UTF-8 with CharactersOf and return a message or nullopt. The first problem found ends the run as
 * a failure, placed at the setting's key when the value came from the manifest. Only when every
 * check passes are the version, installer and default-locale texts built line by line, with each
 * string value passed through YamlQuoted.
 */
#include "commands/winget_manifest.h"

#include <array>
#include <cstdio>
#include <set>

#include "base/text.h"
#include "manifest/manifest_keys.h"
#include "text/utf8.h"

namespace lumipack {
namespace {

// Field limits of winget's manifest schema, in characters.
constexpr size_t kMaxIdentifier = 128;
constexpr size_t kMaxIdentifierPart = 32;
constexpr size_t kMinIdentifierParts = 2;
constexpr size_t kMaxIdentifierParts = 8;
constexpr size_t kMaxVersion = 128;
constexpr size_t kMaxUrl = 2048;
constexpr size_t kMaxLocale = 20;
constexpr size_t kMinPublisher = 2, kMaxPublisher = 256;
constexpr size_t kMinPackageName = 2, kMaxPackageName = 256;
constexpr size_t kMinLicence = 3, kMaxLicence = 512;
constexpr size_t kMinCopyright = 3, kMaxCopyright = 512;
constexpr size_t kMinShortDescription = 3, kMaxShortDescription = 256;
constexpr size_t kMaxTag = 40;
constexpr size_t kMaxTags = 16;
constexpr size_t kMaxDisplayName = 256;
constexpr size_t kMaxDisplayVersion = 128;
constexpr size_t kMaxProductCode = 255;

// Characters winget refuses in identifiers and versions: those Windows
// refuses in file names, and control characters.
constexpr std::u32string_view kPathCharacters = U"\\/:*?\"<>|";

// C0 controls below U+0020, DEL and the C1 range U+0080 to U+009F. Tab and line breaks count as
// controls here, so TextProblem refuses multi-line text.
bool IsControl(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }

// What the schema's \s matches beyond ASCII.
bool IsSpace(char32_t c) {
  // Tab through carriage return (U+0009 to U+000D), the no-break and typographic spaces, the line
  // and paragraph separators and U+FEFF. PackageIdentifierProblem and WingetUrlProblem refuse all
  // of them.
  return c == U' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

std::string Count(size_t n, const char* what) {
  // Pluralises with a bare s: Count(1, "tag") gives "1 tag" and Count(3, "part") gives "3 parts".
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// The text's characters; a problem for text that is not UTF-8.
Result<std::u32string> CharactersOf(std::string_view text) {
  // Lengths below count these code points, not bytes: "Café" is 5 bytes but 4 characters.
  std::optional<std::u32string> chars = DecodeUtf8(text);
  if (!chars) return Status::Failure("is not UTF-8");
  return std::move(*chars);
}

std::optional<std::string> LengthProblem(size_t length, size_t min, size_t max) {
  // Both bounds are inclusive. With min 3, a 2-character licence gets "has 2 characters; winget
  // wants at least 3".
  if (length < min) return "has " + Count(length, "character") + "; winget wants at least " + std::to_string(min);
  if (length > max) return "has " + Count(length, "character") + "; winget takes at most " + std::to_string(max);
  return std::nullopt;
}

std::optional<std::string> ControlProblem(std::u32string_view chars) {
  for (char32_t c : chars) {
    // Reports only the first control character met.
    if (IsControl(c)) return "holds the control character " + DescribeChar(c);
  }
  return std::nullopt;
}

// A failure about a value of the manifest or the command line.
Status SettingFailure(const Manifest& m, const char* key, const std::string& value,
                      const std::string& problem) {
  // The message starts with where the key was set (OriginOf) and carries PlaceOf for JSON readers,
  // so a bad value points back at its manifest line or option.
  return Status::Failure(m.OriginOf(key) + ": \"" + value + "\" " + problem, m.PlaceOf(key));
}

// Where each listing value is set, for the message about a missing one.
struct Required {
  const char* key;
  const char* option;
  // Points at the manifest's optional, so one loop can test each required setting for presence.
  const std::optional<std::string>* value;
};

std::string Line(std::string_view key, std::string_view value) {
  return std::string(key) + ": " + std::string(value) + "\n";
}

std::string Header(std::string_view type) {
  // A comment naming the tool, then the editor's schema reference built from the manifest type
  // (version, installer or defaultLocale) and kWingetManifestVersion, then a blank line.
  return "# Created with lumipack " LUMIPACK_VERSION "\n"
         "# yaml-language-server: $schema=https://aka.ms/winget-manifest." +
         std::string(type) + "." + kWingetManifestVersion + ".schema.json\n\n";
}

std::string Footer(std::string_view type) {
  // Every file ends with its type and kWingetManifestVersion. The type given here must match the
  // one given to Header.
  return Line("ManifestType", type) + Line("ManifestVersion", kWingetManifestVersion);
}

}  // namespace

std::string_view LocaleOfLanguage(uint16_t language) {
  static constexpr std::array<std::string_view, 9> kLocales = {
      "en-US", "en-US", "fr-FR", "de-DE", "es-ES", "it-IT", "nl-NL", "pt-BR", "ru-RU"};
  // Indexes 0 and 1 both give en-US, and out-of-range languages fall back to index 0. So language
  // 3 gives de-DE and language 12 gives en-US.
  return language < kLocales.size() ? kLocales[language] : kLocales[0];
}

std::optional<std::string> TextProblem(std::string_view text, size_t min, size_t max) {
  Result<std::u32string> chars = CharactersOf(text);
  // The order matters. Non-UTF-8 text is reported before controls, and controls before length, so
  // only one message comes back.
  if (!chars) return chars.status().message();
  if (std::optional<std::string> p = ControlProblem(*chars)) return p;
  return LengthProblem(chars->size(), min, max);
}

std::optional<std::string> PackageIdentifierProblem(std::string_view text) {
  Result<std::u32string> chars = CharactersOf(text);
  if (!chars) return chars.status().message();
  // An over-long identifier is reported by length alone, before any part is looked at. The lower
  // bound 1 cannot fire here, since the size already exceeds the maximum.
  if (chars->size() > kMaxIdentifier) return LengthProblem(chars->size(), 1, kMaxIdentifier);
  const std::string rule = "; a winget identifier is " + std::to_string(kMinIdentifierParts) +
                           " to " + std::to_string(kMaxIdentifierParts) +
                           " parts joined by dots, such as Publisher.Name, each of 1 to " +
                           std::to_string(kMaxIdentifierPart) +
                           " characters without blanks, control characters or \\ / : * ? \" < > |";
  // parts counts the dots plus one. part_length is the length of the part being read and resets at
  // each dot.
  size_t parts = 1;
  size_t part_length = 0;
  for (char32_t c : *chars) {
    if (c == U'.') {
      // A leading dot or two dots in a row end here: "Acme..Saver" stops at the second dot.
      if (part_length == 0) return "has an empty part" + rule;
      ++parts;
      part_length = 0;
      continue;
    }
    if (IsSpace(c) || IsControl(c) || kPathCharacters.find(c) != std::u32string_view::npos) {
      return "holds " + DescribeChar(c) + rule;
    }
    // Counted per character, so a 33-character part fails as soon as its 33rd character is read.
    if (++part_length > kMaxIdentifierPart) return "has a part longer than " + std::to_string(kMaxIdentifierPart) + " characters" + rule;
  }
  // Catches a trailing dot and the empty string, whose only part is empty.
  if (part_length == 0) return "has an empty part" + rule;
  // "Acme.Saver" ends with parts 2 and passes. "Saver" has 1 part and fails with "has 1 part".
  if (parts < kMinIdentifierParts || parts > kMaxIdentifierParts) return "has " + Count(parts, "part") + rule;
  return std::nullopt;
}

std::optional<std::string> PackageVersionProblem(std::string_view text) {
  Result<std::u32string> chars = CharactersOf(text);
  if (!chars) return chars.status().message();
  for (char32_t c : *chars) {
    // Unlike identifiers, versions may hold blanks; only controls and the file-name characters are
    // refused.
    if (IsControl(c) || kPathCharacters.find(c) != std::u32string_view::npos) {
      return "holds " + DescribeChar(c) +
             ", which a winget version cannot hold (no control characters, no \\ / : * ? \" < > |)";
    }
  }
  return LengthProblem(chars->size(), 1, kMaxVersion);
}

std::optional<std::string> WingetUrlProblem(std::string_view text) {
  Result<std::u32string> chars = CharactersOf(text);
  if (!chars) return chars.status().message();
  const std::string lower = lumiset::AsciiLower(text);
  const size_t scheme = lower.starts_with("https://") ? 8 : lower.starts_with("http://") ? 7 : 0;
  if (scheme == 0 || text.size() == scheme) {
    return "is not a web address (http:// or https:// and more)";
  }
  for (char32_t c : *chars) {
    if (IsSpace(c) || IsControl(c)) return "holds " + DescribeChar(c) + ", which a web address cannot hold";
  }
  return LengthProblem(chars->size(), 1, kMaxUrl);
}

std::optional<std::string> LocaleProblem(std::string_view text) {
  // A language of 2 or 3 letters (or i-..., x-... tags), then -subtags of
  // 1 to 8 letters: en-US, de-DE, zh-Hant-TW.
  const std::string bad = "is not a locale such as en-US or de-DE";
  // The length is checked in bytes before splitting, and a locale over 20 bytes is refused
  // outright.
  if (text.size() > kMaxLocale) return bad;
  std::vector<std::string_view> parts;
  // Splits on every dash and keeps empty pieces. "en-" yields "en" and an empty subtag, which the
  // subtag check then refuses; text with no dash yields one part.
  for (size_t at = 0;;) {
    const size_t dash = text.find('-', at);
    parts.push_back(text.substr(at, dash == std::string_view::npos ? dash : dash - at));
    if (dash == std::string_view::npos) break;
    at = dash + 1;
  }
  // True only for ASCII letters, with a length between min and max inclusive.
  auto letters = [](std::string_view part, size_t min, size_t max) {
    if (part.size() < min || part.size() > max) return false;
    for (char c : part) {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
  };
  size_t first_subtag = 1;
  const std::string head = lumiset::AsciiLower(parts[0]);
  // An i- or x- head takes the next part under its own length rule, and subtag checking starts
  // after that part. A lone "x" with nothing after it falls to the language rule and fails its
  // 2-letter minimum.
  if ((head == "i" || head == "x") && parts.size() > 1) {
    if (!letters(parts[1], 1, head == "i" ? text.size() : 8)) return bad;
    first_subtag = 2;
  } else if (!letters(parts[0], 2, 3)) {
    return bad;
  }
  // For "zh-Hant-TW" this checks Hant and TW, each of which must be 1 to 8 letters.
  for (size_t i = first_subtag; i < parts.size(); ++i) {
    if (!letters(parts[i], 1, 8)) return bad;
  }
  return std::nullopt;
}

std::string YamlQuoted(std::string_view text) {
  std::string out = "\"";
  // Works on decoded code points, so the caller must pass UTF-8, as the header requires.
  const std::u32string chars = DecodeUtf8(text).value_or(U"");
  for (char32_t c : chars) {
    char escape[16];
    // Quote and backslash get a backslash in front; other printable characters are copied as
    // UTF-8.
    if (c == U'"' || c == U'\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c));
      out += escape;
    } else if (IsControl(c) || c == 0x2028 || c == 0x2029 || c == 0xFEFF) {
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += escape;
    } else {
      AppendUtf8(out, c);
    }
  }
  return out + "\"";
}

Result<std::vector<WingetFile>> MakeWingetManifests(const WingetPackage& p, const Manifest& m) {
  // What winget requires that only the author can say.
  const Required required[] = {
      {keys::kWingetId, "--id", &m.winget_id},
      {keys::kWingetUrl, "--url", &m.winget_url},
      {keys::kWingetLicence, "--licence", &m.winget_licence},
      {keys::kWingetShortDescription, "--short-description", &m.winget_short_description},
  };
  // Presence is checked first, and the first missing setting ends the run. Its Place carries only
  // the key, since there is no file or line to point at.
  for (const Required& r : required) {
    if (!*r.value) {
      return Status::Failure(std::string("no ") + r.key + ", which winget requires: set '" +
                                 std::string(LeafOf(r.key)) +
                                 "' in the [winget] table of the manifest (--manifest) or pass " +
                                 r.option,
                             Place{{}, 0, 0, r.key});
    }
  }
  // Each ${version} becomes the installer's version: saver-${version}.exe with version 2.1 becomes
  // saver-2.1.exe. The replaced url is the one that is checked and written.
  const std::string url = lumiset::ReplaceAll(*m.winget_url, "${version}", p.version);
  // Without a locale setting, the package's language decides through LocaleOfLanguage.
  const std::string locale = m.winget_locale.value_or(std::string(LocaleOfLanguage(p.language)));
  struct Check {
    const char* key;
    std::string value;
    std::optional<std::string> problem;
  };
  // Every check is computed up front; the loop below reports the first failing one, in this order.
  std::vector<Check> checks = {
      {keys::kWingetId, *m.winget_id, PackageIdentifierProblem(*m.winget_id)},
      {keys::kWingetUrl, url, WingetUrlProblem(url)},
      {keys::kWingetLicence, *m.winget_licence,
       TextProblem(*m.winget_licence, kMinLicence, kMaxLicence)},
      {keys::kWingetShortDescription, *m.winget_short_description,
       TextProblem(*m.winget_short_description, kMinShortDescription, kMaxShortDescription)},
      {keys::kWingetLocale, locale, LocaleProblem(locale)},
  };
  if (m.winget_licence_url) {
    checks.push_back({keys::kWingetLicenceUrl, *m.winget_licence_url,
                      WingetUrlProblem(*m.winget_licence_url)});
  }
  if (m.winget_moniker) {
    checks.push_back({keys::kWingetMoniker, *m.winget_moniker, TextProblem(*m.winget_moniker, 1, kMaxTag)});
  }
  const std::vector<std::string> tags = m.winget_tags.value_or(std::vector<std::string>());
  std::set<std::string> seen;
  for (const std::string& tag : tags) {
    std::optional<std::string> problem = TextProblem(tag, 1, kMaxTag);
    // The duplicate test runs only for otherwise valid tags and compares exact bytes, so Screen
    // and screen are both kept.
    if (!problem && !seen.insert(tag).second) problem = "is given twice";
    checks.push_back({keys::kWingetTags, tag, problem});
  }
  for (const Check& c : checks) {
    if (c.problem) return SettingFailure(m, c.key, c.value, *c.problem);
  }
  // The count limit is tested after each tag's own check, so a bad tag is reported before there
  // being too many.
  if (tags.size() > kMaxTags) {
    return Status::Failure(m.OriginOf(keys::kWingetTags) + ": " + Count(tags.size(), "tag") +
                               "; winget takes at most " + std::to_string(kMaxTags),
                           m.PlaceOf(keys::kWingetTags));
  }

  // What the installer holds, as winget's fields take it.
  const std::tuple<const char*, const char*, const std::string*, std::optional<std::string>>
      package_checks[] = {
          {"version", "PackageVersion", &p.version, PackageVersionProblem(p.version)},
          {"version", "DisplayVersion", &p.version, TextProblem(p.version, 1, kMaxDisplayVersion)},
          {"title", "PackageName", &p.title, TextProblem(p.title, kMinPackageName, kMaxPackageName)},
          {"company", "Publisher", &p.company,
           TextProblem(p.company, kMinPublisher, kMaxPublisher)},
          {"title", "DisplayName", &p.display_name, TextProblem(p.display_name, 1, kMaxDisplayName)},
          {"title", "ProductCode", &p.product_code, TextProblem(p.product_code, 1, kMaxProductCode)},
      };
  // These values come from the built installer, not the manifest, so the failure has no place and
  // tells the author to rebuild.
  for (const auto& [setting, field, value, problem] : package_checks) {
    if (problem) {
      return Status::Failure(std::string("the installer's ") + setting + ": \"" + *value + "\" " +
                             *problem + " (winget's " + field + "); change '" + setting +
                             "' and build the installer again");
    }
  }

  const std::string& id = *m.winget_id;
  // These two identity lines open each of the three files.
  const std::string identity = Line("PackageIdentifier", YamlQuoted(id)) +
                               Line("PackageVersion", YamlQuoted(p.version));

  std::string version = Header("version") + identity + Line("DefaultLocale", YamlQuoted(locale)) +
                        Footer("version");

  std::string installer = Header("installer") + identity;
  installer += Line("InstallerType", "exe");
  installer += "InstallModes:\n- interactive\n- silent\n- silentWithProgress\n";
  installer += "InstallerSwitches:\n";
  installer += "  " + Line("Log", YamlQuoted(kWingetLog));
  // The installer always installs into the system folder.
  installer += "UnsupportedArguments:\n- location\n";
  installer += "ExpectedReturnCodes:\n";
  // The installer's exit code for a damaged package, which winget is told to answer with
  // contactSupport.
  installer += "- " + Line("InstallerReturnCode", std::to_string(kDamagedInstallerExitCode));
  installer += "  " + Line("ReturnResponse", "contactSupport");
  // An empty or invalid web page is left out rather than failing, both here and in the listing.
  if (!p.url.empty() && !WingetUrlProblem(p.url)) {
    installer += "  " + Line("ReturnResponseUrl", YamlQuoted(p.url));
  }
  // Over an installed copy the installer installs again, in place.
  installer += Line("UpgradeBehavior", "install");
  // One entry for each scope the package installs in, with the switches
  // that make the installer do what its Scope says.
  installer += "Installers:\n";
  // Machine first, then user. A package whose scope is kUser skips the machine entry, kMachine
  // skips the user entry, and any other scope gets both.
  for (const bool machine : {true, false}) {
    if (p.scope == (machine ? lumiset::PackageScope::kUser : lumiset::PackageScope::kMachine)) {
      continue;
    }
    // Appended after the common silent switches, so the machine entry's Silent is /q /n /allusers
    // /d.
    const std::string scope_switches = machine ? kWingetMachineSwitches : kWingetUserSwitches;
    installer += "- " + Line("Architecture", ArchName(p.arch));
    installer += "  " + Line("Scope", machine ? "machine" : "user");
    installer += "  " + Line("InstallerUrl", YamlQuoted(url));
    // Written unquoted, since it is hexadecimal.
    installer += "  " + Line("InstallerSha256", p.sha256);
    installer += "  InstallerSwitches:\n";
    installer += "    " + Line("Silent", YamlQuoted(std::string(kWingetSilent) + " " + scope_switches));
    installer += "    " + Line("SilentWithProgress",
                               YamlQuoted(std::string(kWingetSilentWithProgress) + " " +
                                          scope_switches));
    // A user's own installation must not run elevated: it would be the
    // administrator's, not the user's.
    installer += "  " + Line("ElevationRequirement", machine ? p.elevation : "elevationProhibited");
    installer += "  " + Line("ProductCode", YamlQuoted(p.product_code));
    installer += "  AppsAndFeaturesEntries:\n";
    installer += "  - " + Line("DisplayName", YamlQuoted(p.display_name));
    installer += "    " + Line("Publisher", YamlQuoted(p.company));
    installer += "    " + Line("DisplayVersion", YamlQuoted(p.version));
    installer += "    " + Line("ProductCode", YamlQuoted(p.product_code));
  }
  installer += Footer("installer");

  std::string listing = Header("defaultLocale") + identity;
  listing += Line("PackageLocale", YamlQuoted(locale));
  listing += Line("Publisher", YamlQuoted(p.company));
  listing += Line("PackageName", YamlQuoted(p.title));
  if (!p.url.empty() && !WingetUrlProblem(p.url)) listing += Line("PackageUrl", YamlQuoted(p.url));
  listing += Line("License", YamlQuoted(*m.winget_licence));
  if (m.winget_licence_url) listing += Line("LicenseUrl", YamlQuoted(*m.winget_licence_url));
  if (!TextProblem(p.copyright, kMinCopyright, kMaxCopyright)) {
    listing += Line("Copyright", YamlQuoted(p.copyright));
  }
  listing += Line("ShortDescription", YamlQuoted(*m.winget_short_description));
  if (m.winget_moniker) listing += Line("Moniker", YamlQuoted(*m.winget_moniker));
  if (!tags.empty()) {
    listing += "Tags:\n";
    for (const std::string& tag : tags) listing += "- " + YamlQuoted(tag) + "\n";
  }
  listing += Footer("defaultLocale");

  // Each file is named after the identifier. With id Acme.Saver and locale en-US, the names are
  // Acme.Saver.yaml, Acme.Saver.installer.yaml and Acme.Saver.locale.en-US.yaml.
  return std::vector<WingetFile>{{id + ".yaml", std::move(version)},
                                 {id + ".installer.yaml", std::move(installer)},
                                 {id + ".locale." + locale + ".yaml", std::move(listing)}};
}

}  // namespace lumipack
