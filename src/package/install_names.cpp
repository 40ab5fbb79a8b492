/*
 * Validates the names a package gives for its company, title and screensaver file, localizes the
 * names of what the installer creates, and checks that no path or key an installation would build
 * exceeds Windows' limits. NameProblem decodes a name to code points and applies its checks in a
 * fixed order, returning the first failure as a sentence. InstallPathsProblem builds InstallModel
 * instances over folders of assumed lengths and measures every path. PackageNamesProblem runs the
 * first on each name, then the second.
 */
#include "package/install_names.h"

#include <array>
#include <vector>

#include "base/language.h"
#include "base/text.h"
#include "package/install_model.h"

namespace lumiset {
namespace {

std::optional<std::u32string> Decode(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    // NextCodePoint advances i past one code point; any invalid sequence makes the whole name
    // undecodable.
    const std::optional<char32_t> c = NextCodePoint(s, &i);
    if (!c) return std::nullopt;
    out += *c;
  }
  return out;
}

std::string Describe(char32_t c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  // Prepends hex digits until at least four are written and the value is used up: 0x7F gives 007F,
  // and 0x1F600 gives 1F600.
  for (char32_t v = c; hex.size() < 4 || v != 0; v >>= 4) hex.insert(hex.begin(), kHex[v & 0xF]);
  // Printable ASCII is shown quoted, as 'a'; anything else is shown as U+ and the hex, such as
  // U+007F.
  if (c >= 0x20 && c < 0x7F) return "'" + std::string(1, static_cast<char>(c)) + "'";
  return "U+" + hex;
}

bool IsControl(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }

// Windows opens a device for these names whatever extension follows, and
// blanks before the extension do not change that. COM and LPT take the
// digits 0 to 9 and the superscripts 1, 2 and 3.
bool IsDeviceName(std::u32string_view name) {
  // Only the part before the first dot counts, with trailing blanks removed and ASCII letters
  // upper-cased: "com1 .txt" becomes COM1 and is a device.
  std::u32string_view stem = name.substr(0, name.find(U'.'));
  while (!stem.empty() && stem.back() == U' ') stem.remove_suffix(1);
  std::u32string upper;
  for (char32_t c : stem) upper += (c >= U'a' && c <= U'z') ? c - U'a' + U'A' : c;
  for (std::u32string_view device : {U"CON", U"PRN", U"AUX", U"NUL", U"CONIN$", U"CONOUT$"}) {
    if (upper == device) return true;
  }
  // Only COM and LPT names are four characters: the port followed by one digit or superscript, so
  // COM10 is not a device.
  if (upper.size() != 4) return false;
  const std::u32string_view port = std::u32string_view(upper).substr(0, 3);
  const char32_t digit = upper[3];
  return (port == U"COM" || port == U"LPT") &&
         ((digit >= U'0' && digit <= U'9') || digit == U'\u00B9' || digit == U'\u00B2' ||
          digit == U'\u00B3');
}

// Windows gives a long name a short (8.3) alias, a few characters with a
// "~" and a mark (PROGRA~1, or WIND~ATD for "Windows Media Player"), and a
// path that names the alias reaches the long-named folder: a company,
// title or file name of that shape could stand for a folder of another
// program.
bool IsShortAlias(std::u32string_view name) {
  const size_t dot = name.find(U'.');
  const std::u32string_view stem = name.substr(0, dot);
  const std::u32string_view extension =
      dot == std::u32string_view::npos ? std::u32string_view() : name.substr(dot + 1);
  // The extension is everything after the first dot, so a second dot rules the shape out:
  // STARFI~1.SCR matches, while A~B.html (a four-letter extension) and A~.B.C do not.
  return stem.size() <= 8 && extension.size() <= 3 &&
         extension.find(U'.') == std::u32string_view::npos &&
         stem.find(U'~') != std::u32string_view::npos;
}

struct LocalizedNames {
  std::string_view screensaver;  // "%" stands for the title
  std::string_view uninstall;
  std::string_view caption;
  std::string_view settings;
  std::string_view activate;
};

// Indexed by language - 1.
constexpr std::array<LocalizedNames, 8> kNames = {{
    {"% Screensaver", "Uninstall % Screensaver", "Installation", "% Screensaver Settings",
     "Activate % Screensaver"},
    {"Économiseur d'écran %", "Désinstaller l'économiseur d'écran %", "Installation",
     "Paramètres de l'économiseur d'écran %", "Activer l'économiseur d'écran %"},
    {"% Bildschirmschoner", "% Bildschirmschoner deinstallieren", "Installation",
     "% Bildschirmschoner – Einstellungen", "% Bildschirmschoner aktivieren"},
    {"Protector de pantalla %", "Desinstalar el protector de pantalla %", "Instalación",
     "Configuración del protector de pantalla %", "Activar el protector de pantalla %"},
    {"Screensaver %", "Disinstalla lo screensaver %", "Installazione",
     "Impostazioni dello screensaver %", "Attiva lo screensaver %"},
    {"Screensaver %", "Screensaver % verwijderen", "Installatie", "Instellingen van screensaver %",
     "Screensaver % activeren"},
    {"Protetor de tela %", "Desinstalar o protetor de tela %", "Instalação",
     "Configurações do protetor de tela %", "Ativar o protetor de tela %"},
    {"Экранная заставка %", "Удалить экранную заставку %", "Установка",
     "Настройка экранной заставки %", "Включить экранную заставку %"},
}};

const LocalizedNames& NamesOf(int32_t language) {
  // Out-of-range languages, 0 included, fall back to English at index 0.
  return kNames[language >= 1 && language <= 8 ? static_cast<size_t>(language - 1) : 0];
}

std::string Fill(std::string_view pattern, std::string_view title) {
  // Only the first "%" is replaced; each pattern in kNames holds one.
  const size_t at = pattern.find('%');
  return std::string(pattern.substr(0, at)) + std::string(title) +
         std::string(pattern.substr(at + 1));
}

}  // namespace

std::optional<std::string> NameProblem(std::string_view name) {
  const std::optional<std::u32string> chars = Decode(name);
  if (!chars) return "it is not valid UTF-8";
  // Checked before the trailing-character test below, which reads back() and needs at least one
  // character.
  if (chars->empty()) return "it is empty";
  // The limit counts code points, not bytes: 200 Cyrillic letters take 400 bytes and still pass.
  if (chars->size() > kMaxNameChars) {
    return "it has " + std::to_string(chars->size()) + " characters, more than " +
           std::to_string(kMaxNameChars);
  }
  for (char32_t c : *chars) {
    if (IsControl(c)) return "it holds the control character " + Describe(c);
    if (std::u32string_view(U"\\/:*?\"<>|").find(c) != std::u32string_view::npos) {
      return "it holds " + Describe(c) + ", which Windows does not allow in names";
    }
  }
  // This test also refuses "." and "..", since both end with a dot.
  if (chars->back() == U'.' || chars->back() == U' ') {
    return "it ends with a " + std::string(chars->back() == U'.' ? "dot" : "space") +
           ", which Windows drops from names";
  }
  if (IsDeviceName(*chars)) return "it is a name Windows reserves for a device";
  // Runs last, so a name that breaks several rules is reported for the earliest rule checked.
  if (IsShortAlias(*chars)) {
    return "it has the shape of a short (8.3) name, which Windows may take for another "
           "folder's alias";
  }
  return std::nullopt;
}

std::string LocalizedScreensaverName(std::string_view title, int32_t language) {
  return Fill(NamesOf(language).screensaver, title);
}

std::string LocalizedUninstallName(std::string_view title, int32_t language) {
  return Fill(NamesOf(language).uninstall, title);
}

std::string LocalizedSettingsName(std::string_view title, int32_t language) {
  return Fill(NamesOf(language).settings, title);
}

std::string LocalizedActivateName(std::string_view title, int32_t language) {
  return Fill(NamesOf(language).activate, title);
}

std::string_view LocalizedCaption(int32_t language) { return NamesOf(language).caption; }

std::optional<std::string> InstallPathsProblem(std::string_view company, std::string_view title,
                                               std::string_view scr_file_name, int32_t language,
                                               PackageScope package_scope) {
  // Folders of the longest usual lengths, of characters that stand out in
  // the message.
  const auto folder = [](size_t chars) { return "C:" + std::string(chars - 2, '_'); };
  InstallFolders folders;
  // Each assumed folder is "C:" followed by underscores up to its assumed length, so
  // kAssumedSystemChars 19 gives C: and 17 underscores.
  folders.system = folders.system_public = folder(kAssumedSystemChars);
  folders.program_files = folder(kAssumedProgramFilesChars);
  folders.local_programs = folder(kAssumedLocalProgramsChars);
  folders.programs = folders.common_programs = folder(kAssumedProgramsChars);
  folders.desktop = folders.common_desktop = folder(kAssumedDesktopChars);
  struct Checked {
    const char* what;
    std::string path;
    size_t limit;
  };
  std::vector<Checked> checked;
  for (const InstallScope scope : {InstallScope::kMachine, InstallScope::kPerUser}) {
    // A package limited to the user skips the machine scope, and one limited to the machine skips
    // the per-user scope; any other PackageScope checks both.
    if ((scope == InstallScope::kMachine && package_scope == PackageScope::kUser) ||
        (scope == InstallScope::kPerUser && package_scope == PackageScope::kMachine)) {
      continue;
    }
    // all_users is false, which is enough because the user's and every user's folders are given
    // the same assumed length.
    const InstallModel model{std::string(company), std::string(title),
                             std::string(scr_file_name), scope, false, folders};
    checked.push_back({"the uninstaller", model.UninstallerPath(), kMaxInstallPathChars});
    checked.push_back({"the screensaver", model.ScreensaverPath(), kMaxInstallPathChars});
    for (int32_t l = kEnglish; l <= kLanguageCount; ++l) {
      // A language from 1 to kLanguageCount checks only its own names; 0 or any other value checks
      // every language, since the user's machine picks it.
      if (language >= kEnglish && language <= kLanguageCount && l != language) continue;
      checked.push_back({"the Start-menu link", model.ScreensaverLink(l), kMaxInstallPathChars});
      checked.push_back(
          {"the uninstaller's Start-menu link", model.UninstallLink(l), kMaxInstallPathChars});
      checked.push_back({"the desktop link", model.DesktopLink(l), kMaxInstallPathChars});
      // For the machine scope these two links are empty and measure zero, so they never fail.
      checked.push_back({"the settings link", model.SettingsLink(l), kMaxInstallPathChars});
      checked.push_back({"the activate link", model.ActivateLink(l), kMaxInstallPathChars});
    }
    checked.push_back({"the record of installed files", model.RecordKey(), kMaxInstallKeyChars});
    checked.push_back({"the installed-programs entry", model.EntryKey(), kMaxInstallKeyChars});
  }
  // The first path over its limit is reported: machine scope before per-user, files before links
  // before keys.
  for (const Checked& c : checked) {
    // Lengths are in UTF-16 units. The machine uninstaller takes 22 + three backslashes + 13 for
    // Uninstall.exe = 38, so company and title together may hold 221 units.
    const size_t length = Utf16Length(c.path);
    if (length > c.limit) {
      // Only paths built on an assumed folder begin with C:_; registry keys begin with SOFTWARE
      // and get no remark about the folder.
      const bool in_folder = c.path.starts_with("C:_");
      return std::string(c.what) + " would have a path of " + std::to_string(length) +
             " characters (the longest Windows takes is " + std::to_string(c.limit) +
             (in_folder ? ", counting its folder as the longest usual one" : "") +
             "): " + c.path;
    }
  }
  return std::nullopt;
}

std::optional<std::string> PackageNamesProblem(std::string_view company, std::string_view title,
                                               std::string_view scr_file_name, int32_t language,
                                               PackageScope scope) {
  const std::pair<const char*, std::string_view> names[] = {
      {"the company", company}, {"the title", title}, {"the screensaver's file name", scr_file_name}};
  for (const auto& [what, name] : names) {
    if (std::optional<std::string> problem = NameProblem(name)) {
      return std::string(what) + " \"" + std::string(name) + "\" cannot be used: " + *problem;
    }
  }
  // Names are checked first, so the path check only runs on valid, non-empty names.
  return InstallPathsProblem(company, title, scr_file_name, language, scope);
}

}  // namespace lumiset
