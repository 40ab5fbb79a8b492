/*
 * Implements `lumipack winget`, which writes winget manifest files for a built installer.
 * RunWinget loads settings from an optional lumipack manifest and lays the command-line values
 * over them. It reads the installer for what an installation shows (version, names, architecture,
 * hash, elevation and scope) and passes both to MakeWingetManifests. It then writes the resulting
 * files into -o or into a folder laid out like winget's repository. AddWingetCommand fills
 * WingetArguments through CLI11, and its stored `command` lets Overlay tell which options were
 * actually given. Each failure ends the run with kExitBadInput.
 */
#include "commands/winget_command.h"

#include "commands/exit_codes.h"

#include <filesystem>
#include <optional>

#include "base/text.h"
#include "commands/winget_manifest.h"
#include "host/file_io.h"
#include "host/host.h"
#include "host/scratch_path.h"
#include "installer/installer_reader.h"
#include "manifest/manifest.h"
#include "manifest/manifest_reader.h"
#include "package/default_uninstaller.h"
#include "package/install_model.h"
#include "package/install_names.h"
#include "package/setup_record.h"
#include "pe/app_manifest.h"
#include "sign/sha.h"

namespace lumipack {
namespace {

// winget's ElevationRequirement for the level the stub's manifest asks for:
// Windows raises a requireAdministrator or highestAvailable program itself
// (the UAC prompt); without either the installer, which writes the system
// folder and HKEY_LOCAL_MACHINE, must be started elevated.
bool IsAscii(std::string_view text) {
  // Tests bytes, not characters: any byte at 0x80 or above, whether UTF-8 or a code page, makes
  // the text non-ASCII.
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string ElevationFor(const std::optional<std::string>& level) {
  // Comparing an empty optional with a string is false, so no manifest, no level or asInvoker all
  // give elevationRequired.
  if (level == "requireAdministrator" || level == "highestAvailable") return "elevatesSelf";
  return "elevationRequired";
}

// The command line's values laid over the manifest's, each noted as given
// by its option.
void Overlay(const WingetArguments& a, Manifest& m) {
  // Each row holds four things: the parsed value, the Manifest member it sets, the key its origin
  // is stored under, and the option name CLI11 counts.
  const std::tuple<const std::string*, std::optional<std::string> Manifest::*, const char*,
                   const char*>
      texts[] = {
          {&a.id, &Manifest::winget_id, keys::kWingetId, "--id"},
          {&a.url, &Manifest::winget_url, keys::kWingetUrl, "--url"},
          {&a.licence, &Manifest::winget_licence, keys::kWingetLicence, "--licence"},
          {&a.licence_url, &Manifest::winget_licence_url, keys::kWingetLicenceUrl,
           "--licence-url"},
          {&a.short_description, &Manifest::winget_short_description,
           keys::kWingetShortDescription, "--short-description"},
          {&a.moniker, &Manifest::winget_moniker, keys::kWingetMoniker, "--moniker"},
          {&a.locale, &Manifest::winget_locale, keys::kWingetLocale, "--locale"},
      };
  for (const auto& [value, field, key, option] : texts) {
    // Only options present on the command line override. An option given as an empty string still
    // replaces the manifest's value, while an absent option leaves it alone.
    if (a.command->count(option) == 0) continue;
    m.*field = *value;
    // The origin names the option instead of a file position, so later messages about this value
    // point at the command line.
    m.origins[key] = Origin{{}, 0, 0, option};
  }
  if (a.command->count("--tag") != 0) {
    // --tag replaces the whole tag list rather than adding to it.
    m.winget_tags = a.tags;
    m.origins[keys::kWingetTags] = Origin{{}, 0, 0, "--tag"};
  }
}

Result<Manifest> LoadSettings(const WingetArguments& a) {
  Manifest m;
  // Without --manifest the settings start empty and come only from the options; -D defines are
  // only resolved when a manifest is read.
  if (!a.manifest.empty()) {
    Result<Defines> defines = DefinesFrom(a.defines, EnvironmentVariable);
    if (!defines) return defines.status();
    Result<Manifest> loaded = LoadManifest(PathFromUtf8(a.manifest), *defines);
    if (!loaded) return loaded.status();
    m = std::move(*loaded);
  }
  Overlay(a, m);
  return m;
}

// What an installation of the installer writes, and what the file is.
Result<WingetPackage> ReadPackage(const std::filesystem::path& path, Console& console) {
  Result<InstallerContents> read = ReadInstaller(path);
  if (!read) return read.status();
  const InstallerContents& c = *read;
  // The checks run in order: damage, missing version, missing uninstaller, architecture. The
  // version and uninstaller failures carry a Place naming the manifest key the author must change.
  if (!c.ok()) return Status::Failure(c.name + ": damaged: " + c.FirstProblem());
  const lumiset::SetupRecord& r = *c.record;
  if (r.version.empty()) {
    return Status::Failure(c.name +
                               ": the package has no version, which winget requires "
                               "(PackageVersion): set 'version' in the manifest and build the "
                               "installer again",
                           Place{{}, 0, 0, keys::kVersion});
  }
  if (!c.uninstaller.present) {
    return Status::Failure(c.name +
                               ": the package has no uninstaller, so an installation makes no "
                               "entry in the list of installed programs for winget to find: "
                               "build it with one (the default uninstaller unless "
                               "'uninstaller = false')",
                           Place{{}, 0, 0, keys::kUninstaller});
  }
  const std::optional<Arch> arch = ArchOf(*c.stub_pe);
  if (!arch) return Status::Failure(c.name + ": the stub is not an x86 or x64 program");
  // A non-default uninstaller is allowed, but it gets a warning instead of a failure.
  if (!lumiset::IsDefaultUninstaller(c.uninstaller_bytes)) {
    console.Warn(c.name +
                 ": the package carries its author's own uninstaller, so its entry in the list "
                 "of installed programs has no QuietUninstallString: winget can only remove it "
                 "the way that uninstaller asks");
  }
  // Screensaver findings are reported as warnings and never stop the command.
  for (const LintFinding& finding : c.screensaver_findings) {
    console.Warn(c.name + ": the screensaver " + finding.message);
  }

  Result<std::unique_ptr<FileReader>> opened = FileReader::Open(path);
  if (!opened) return opened.status();
  // The application manifest is read from the stub through a range reader over the same opened
  // file, which is then hashed too.
  FileRangeReader program(**opened);
  Result<std::optional<std::string>> manifest = ReadApplicationManifest(program);
  if (!manifest) return Status::Failure(c.name + ": the stub " + manifest.status().message());
  Result<std::string> sha256 = FileSha256(**opened, c.name);
  if (!sha256) return sha256.status();

  // An older package that neither records its code page nor is Russian is
  // read in each system's own: a name beyond ASCII then differs from
  // system to system, and so does the entry winget looks for.
  if (!lumiset::TextCodePage(r) && !IsAscii(r.title)) {
    console.Warn(c.name +
                 ": the package does not record the code page of its texts, so the installer "
                 "names its entry in each system's own and winget finds it only on systems "
                 "whose code page is " +
                 std::string(lumiset::CodePageName(c.code_page)) +
                 ": build the installer again with this lumipack");
  }
  WingetPackage p;
  p.version = c.Utf8(r.version);
  p.title = c.Utf8(r.title);
  p.company = c.Utf8(r.company);
  p.copyright = c.Utf8(lumiset::CopyrightLineOf(r.copyright));
  p.url = c.Utf8(r.about_url);
  // As the installer names its entry: the key always in English, the
  // DisplayName in the installation's language.
  p.display_name = lumiset::LocalizedScreensaverName(p.title, r.language);
  // The product code is derived from the title alone, so two packages with the same title share
  // one entry key.
  p.product_code = lumiset::EntryKeyName(p.title);
  p.language = r.language;
  p.arch = *arch;
  p.sha256 = std::move(*sha256);
  // A stub without a manifest, or one naming no level, passes nullopt and therefore requires
  // elevation.
  p.elevation = ElevationFor(*manifest ? RequestedExecutionLevel(**manifest) : std::nullopt);
  p.scope = r.scope;
  return p;
}

// winget's own repository keeps a package's manifests in
// manifests/<first letter>/<identifier's parts>/<version>.
Result<std::filesystem::path> DefaultFolder(const std::string& id, const std::string& version) {
  // The version becomes a folder name, so it is checked first; giving -o skips this function and
  // its check.
  if (std::optional<std::string> problem = lumiset::NameProblem(version)) {
    return Status::Failure("the version \"" + version + "\" cannot name a folder: " + *problem +
                           "; name the folder with -o");
  }
  // For id "Star.Saver" and version "1.0": the first part is manifests/s; then at=0, dot=4 adds
  // "Star"; then at=5, dot=npos adds "Saver" and stops, giving manifests/s/Star/Saver/1.0.
  std::filesystem::path folder = std::filesystem::path("manifests") /
                                 PathFromUtf8(lumiset::AsciiLower(id.substr(0, 1)));
  size_t at = 0;
  for (size_t dot = id.find('.');; dot = id.find('.', at)) {
    // dot - at is the length of the part before the dot; for the last part npos serves as the
    // length and takes the rest.
    folder /= PathFromUtf8(id.substr(at, dot == std::string::npos ? dot : dot - at));
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  return folder / PathFromUtf8(version);
}

// Writes each file whole under a scratch name and moves it into place.
Status WriteFiles(const std::filesystem::path& folder, const std::vector<WingetFile>& files) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) {
    return Status::Failure(Utf8FromPath(folder) + ": cannot be created as a folder");
  }
  // A failure stops at that file, and files already moved into place before it stay.
  for (const WingetFile& file : files) {
    // Each name is checked before it is joined to the folder, so a name cannot point outside it.
    if (std::optional<std::string> problem = lumiset::NameProblem(file.name)) {
      return Status::Failure(file.name + ": cannot be a file name: " + *problem);
    }
    // ResolveOutput gives the real target path and whether its permissions are kept; those go to
    // WriteFileBytes for the scratch copy.
    Result<OutputTarget> target = ResolveOutput(folder / PathFromUtf8(file.name));
    if (!target) return target.status();
    ScratchPath scratch(target->path);
    const std::span bytes(reinterpret_cast<const uint8_t*>(file.text.data()), file.text.size());
    if (Status s = WriteFileBytes(scratch.path(), bytes, target->keep_permissions); !s) return s;
    if (Status s = scratch.MoveFileTo(target->path); !s) return s;
  }
  return {};
}

}  // namespace

CLI::App* AddWingetCommand(CLI::App& app, WingetArguments& a) {
  CLI::App* c = app.add_subcommand(
      "winget", "Write the winget manifest (version, installer, default locale) of an installer");
  // Stored so that Overlay can count which options the user actually gave.
  a.command = c;
  c->add_option("installer", a.installer, "The built installer, signed or not")
      ->required()
      ->type_name("FILE");
  c->add_option("--manifest", a.manifest,
                "A lumipack manifest whose [winget] table gives the values not given here")
      ->type_name("MANIFEST");
  c->add_option("-D,--define", a.defines, "Define NAME for ${NAME} in the manifest's strings")
      ->type_name("NAME=VALUE");
  c->add_option("-o,--output", a.output,
                "The folder to write into (default: manifests/<letter>/<id parts>/<version>)")
      ->type_name("FOLDER");
  c->add_option("--id", a.id, "The package identifier, Publisher.Name")->type_name("ID");
  c->add_option("--url", a.url,
                "Where winget downloads the installer; ${version} stands for its version")
      ->type_name("URL");
  // Both spellings are accepted as names of the same option.
  c->add_option("--licence,--license", a.licence, "The licence's name (MIT, Freeware, ...)")
      ->type_name("TEXT");
  c->add_option("--licence-url,--license-url", a.licence_url, "The licence's web page")
      ->type_name("URL");
  c->add_option("--short-description", a.short_description, "What the screensaver is, in a line")
      ->type_name("TEXT");
  c->add_option("--moniker", a.moniker, "The short name winget users type")->type_name("TEXT");
  c->add_option("--tag", a.tags, "A search term (repeatable)")->type_name("TEXT");
  c->add_option("--locale", a.locale,
                "The locale of these texts (default: the package's language's, en-US for auto)")
      ->type_name("LOCALE");
  c->add_flag("-q,--quiet", a.quiet, "Print only warnings and errors");
  return c;
}

int RunWinget(const WingetArguments& a, Console& console) {
  // Quiet is set first, so it also covers the warnings and summary that ReadPackage and the steps
  // below produce through the console.
  console.quiet = a.quiet;
  Result<Manifest> settings = LoadSettings(a);
  if (!settings) {
    console.Error(settings.status());
    return kExitBadInput;
  }
  Result<WingetPackage> package = ReadPackage(PathFromUtf8(a.installer), console);
  if (!package) {
    console.Error(package.status());
    return kExitBadInput;
  }
  Result<std::vector<WingetFile>> files = MakeWingetManifests(*package, *settings);
  if (!files) {
    console.Error(files.status());
    return kExitBadInput;
  }
  // The default folder needs the package's version and the id, so it is computed only after both
  // are known; an -o value is used as given.
  Result<std::filesystem::path> folder = a.output.empty()
                                             ? DefaultFolder(*settings->winget_id, package->version)
                                             : Result<std::filesystem::path>(PathFromUtf8(a.output));
  if (!folder) {
    console.Error(folder.status());
    return kExitBadInput;
  }
  if (Status s = WriteFiles(*folder, *files); !s) {
    console.Error(s);
    return kExitBadInput;
  }
  // The summary lists the written file names, as MakeWingetManifests named them, under the folder.
  if (console.ShowsSummary()) {
    console.out << "wrote the winget manifest of " << a.installer << " (" << package->version
                << ", " << ArchName(package->arch) << ", " << package->elevation << ") into "
                << Utf8FromPath(*folder) << ":\n";
    for (const WingetFile& file : *files) console.out << "  " << file.name << "\n";
  }
  return kExitOk;
}

}  // namespace lumipack
