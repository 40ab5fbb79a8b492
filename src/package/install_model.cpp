/*
 * Builds every path, link and registry key of one installation from the company, title,
 * screensaver file name, scope and the machine's folders, and lists the files an uninstallation
 * may delete. Each path goes through In, so an empty folder empties every path built inside it.
 * FootprintOf rebuilds the model for each place the links can go and gathers each path together
 * with the root it lies under.
 */
#include "package/install_model.h"

#include <utility>

#include "base/language.h"
#include "package/install_names.h"

namespace lumiset {
namespace {

constexpr char kUninstallKeyParent[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr char kScrExtension[] = ".scr";
constexpr char kLinkExtension[] = ".lnk";
constexpr char kPerUserRecordKey[] = "PerUser";

// `folder`\`name`, or empty inside a folder the machine does not have.
std::string In(const std::string& folder, std::string_view name) {
  // An empty folder yields an empty path, and since results feed further In calls, the emptiness
  // reaches every deeper path.
  if (folder.empty()) return {};
  std::string path = folder;
  path += '\\';
  path += name;
  return path;
}

}  // namespace

// all_users is dropped outside the machine scope, so a per-user model always puts its links and
// its record in the user's folders and hive.
InstallModel::InstallModel(std::string company, std::string title, std::string scr_file_name,
                           InstallScope scope, bool all_users, InstallFolders folders)
    : company_(std::move(company)),
      title_(std::move(title)),
      scr_file_name_(std::move(scr_file_name)),
      scope_(scope),
      all_users_(all_users && scope == InstallScope::kMachine),
      folders_(std::move(folders)) {}

std::string InstallModel::ScreensaverFolder() const {
  // A per-user screensaver has no system folder to go in and lies in its program folder instead.
  return scope_ == InstallScope::kMachine ? folders_.system : ProgramFolder();
}

std::string InstallModel::ScreensaverPathOf(std::string_view scr_file_name) const {
  return In(ScreensaverFolder(), std::string(scr_file_name) + kScrExtension);
}

std::string InstallModel::ScreensaverPublicPath() const {
  if (scope_ == InstallScope::kPerUser) return ScreensaverPath();
  // The machine scope reports system_public rather than system: System32, as other programs are
  // told of it, instead of Sysnative under WOW64.
  return In(folders_.system_public, scr_file_name_ + kScrExtension);
}

std::string InstallModel::ProgramRoot() const {
  return scope_ == InstallScope::kMachine ? folders_.program_files : folders_.local_programs;
}

std::string InstallModel::ProgramFolder() const {
  return In(In(ProgramRoot(), company_), title_);
}

std::string InstallModel::UninstallerPath() const { return In(ProgramFolder(), kUninstallerFileName); }

std::string InstallModel::UninstallSettingsPath() const {
  return In(ProgramFolder(), kUninstallSettingsFileName);
}

std::string InstallModel::ProgramsFolder() const {
  return all_users_ ? folders_.common_programs : folders_.programs;
}

std::string InstallModel::DesktopFolder() const {
  return all_users_ ? folders_.common_desktop : folders_.desktop;
}

std::string InstallModel::StartMenuFolder(int32_t language) const {
  return In(In(ProgramsFolder(), company_), LocalizedScreensaverName(title_, language));
}

std::string InstallModel::ScreensaverLink(int32_t language) const {
  return In(StartMenuFolder(language), LocalizedScreensaverName(title_, language) + kLinkExtension);
}

std::string InstallModel::UninstallLink(int32_t language) const {
  return In(StartMenuFolder(language), LocalizedUninstallName(title_, language) + kLinkExtension);
}

std::string InstallModel::DesktopLink(int32_t language) const {
  return In(DesktopFolder(), LocalizedScreensaverName(title_, language) + kLinkExtension);
}

std::string InstallModel::SettingsLink(int32_t language) const {
  if (scope_ != InstallScope::kPerUser) return {};
  return In(StartMenuFolder(language), LocalizedSettingsName(title_, language) + kLinkExtension);
}

std::string InstallModel::ActivateLink(int32_t language) const {
  if (scope_ != InstallScope::kPerUser) return {};
  return In(StartMenuFolder(language), LocalizedActivateName(title_, language) + kLinkExtension);
}

RegistryRoot InstallModel::EntryRoot() const {
  return scope_ == InstallScope::kMachine ? RegistryRoot::kLocalMachine
                                          : RegistryRoot::kCurrentUser;
}

// Title "Aurora" gives ...\Uninstall\Aurora Screensaver; kUninstallKeyParent already ends with a
// backslash, so In is not used here.
std::string InstallModel::EntryKey() const { return kUninstallKeyParent + EntryKeyName(title_); }

RegistryRoot InstallModel::RecordRoot() const {
  return all_users_ ? RegistryRoot::kLocalMachine : RegistryRoot::kCurrentUser;
}

std::string InstallModel::RecordKey() const {
  const std::string key = In(CompanyKey(), title_);
  return scope_ == InstallScope::kPerUser ? In(key, kPerUserRecordKey) : key;
}

std::string InstallModel::CompanyKey() const { return In("SOFTWARE", company_); }

// The journal follows the entry's hive, not the record's: a machine installation journals in the
// machine's hive even when its record is in the user's.
RegistryRoot InstallModel::JournalRoot() const { return EntryRoot(); }


std::string EntryKeyName(std::string_view title) { return std::string(title) + " Screensaver"; }

std::vector<FootprintFile> FootprintOf(const InstallModel& model) {
  std::vector<FootprintFile> files;
  auto add = [&](std::string path, const std::string& root, bool user_item) {
    if (!path.empty() && !root.empty()) files.push_back({std::move(path), root, user_item});
  };
  // A per-user installation's files are in the user's own folders.
  const bool per_user = model.scope() == InstallScope::kPerUser;
  // A per-user screensaver is rooted at the program root, so its company and title folders count
  // as the installation's own; a machine one lies directly in the system folder, with no folder
  // between root and file.
  add(model.ScreensaverPath(), per_user ? model.ProgramRoot() : model.ScreensaverFolder(),
      per_user);
  add(model.UninstallerPath(), model.ProgramRoot(), per_user);
  add(model.UninstallSettingsPath(), model.ProgramRoot(), per_user);
  // A machine installation's links are the user's or every user's; a
  // per-user one's only the user's.
  for (const bool all_users : {false, true}) {
    // A machine installation may have put its links in either the user's or every user's folders,
    // so both are listed; a per-user one has only the user's.
    if (all_users && model.scope() != InstallScope::kMachine) continue;
    const InstallModel links(model.company(), model.title(), model.scr_file_name(), model.scope(),
                             all_users, model.folders());
    const bool user_item = links.LinksInUserFolders();
    // Every language from kEnglish to kLanguageCount inclusive, because the links' names depend on
    // the language the installation ran in; add drops the empty settings and activate links of the
    // machine scope.
    for (int32_t language = kEnglish; language <= kLanguageCount; ++language) {
      add(links.ScreensaverLink(language), links.ProgramsFolder(), user_item);
      add(links.UninstallLink(language), links.ProgramsFolder(), user_item);
      add(links.DesktopLink(language), links.DesktopFolder(), user_item);
      add(links.SettingsLink(language), links.ProgramsFolder(), user_item);
      add(links.ActivateLink(language), links.ProgramsFolder(), user_item);
    }
  }
  return files;
}

}  // namespace lumiset
