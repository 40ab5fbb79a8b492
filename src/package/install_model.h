#pragma once

// What an installation of a package creates, and where: every file, folder,
// link, registry key and value name, spelled here and nowhere else. The
// installer, the footprint check, the uninstallers and the packer's reports
// all ask this type; nothing else puts these paths together.
//
//   screensaver      <system>\<name>.scr                    (machine scope)
//                    <local programs>\<company>\<title>\<name>.scr (per user)
//   program folder   <program files>\<company>\<title>      (machine scope)
//                    <local programs>\<company>\<title>     (per user)
//     uninstaller    <program folder>\Uninstall.exe, Uninstall.ini
//   links            <programs>\<company>\<N>\<N>.lnk, ...\Uninstall <N>.lnk
//                    <desktop>\<N>.lnk, N the screensaver's localized name;
//                    the user's folders, or every user's for all users; per
//                    user also ...\<N> Settings.lnk and ...\Activate <N>.lnk
//                    (the Screen Saver Settings dialog lists only the system
//                    folder's screensavers: these are the user's way back)
//   entry            SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<title>
//                    Screensaver, in the machine's hive (the user's for a
//                    per-user installation)
//   record           SOFTWARE\<company>\<title>, in the user's hive (the
//                    machine's for all users); SOFTWARE\<company>\<title>\PerUser
//                    in the user's hive per user, so that a user's own copy
//                    and the machine's keep their records apart
//   journal          values of SOFTWARE\<company>\<title> in the hive of the
//                    files (the machine's for the machine scope)
//
// Texts are UTF-8. A folder the machine does not have is empty, and so is
// every path inside it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform.h"

namespace lumiset {

// The uninstaller's two files in the program folder.
inline constexpr char kUninstallerFileName[] = "Uninstall.exe";
inline constexpr char kUninstallSettingsFileName[] = "Uninstall.ini";

// Where the installation's files go: the machine's folders, which only
// administrators can write, or the user's own.
enum class InstallScope { kMachine, kPerUser };

// The folders of the machine an installation writes into, without a
// trailing backslash; empty when the machine has none.
struct InstallFolders {
  std::string system;         // as this process reaches it (Sysnative under WOW64)
  std::string system_public;  // as other programs are told of it (System32)
  std::string program_files;
  std::string local_programs;  // %LOCALAPPDATA%\Programs
  std::string programs;        // the user's Start-menu programs
  std::string desktop;
  std::string common_programs;  // every user's
  std::string common_desktop;
};

// The names of an installation of one package in one scope.
class InstallModel {
 public:
  // `all_users`: the links and the record are every user's (machine scope
  // only).
  InstallModel(std::string company, std::string title, std::string scr_file_name,
               InstallScope scope, bool all_users, InstallFolders folders);

  const std::string& company() const { return company_; }
  const std::string& title() const { return title_; }
  const std::string& scr_file_name() const { return scr_file_name_; }
  InstallScope scope() const { return scope_; }
  bool all_users() const { return all_users_; }
  const InstallFolders& folders() const { return folders_; }

  // ---- files
  // The folder the screensaver lies in, and the screensaver itself as this
  // process reaches it and as other programs are told of it.
  std::string ScreensaverFolder() const;
  std::string ScreensaverPath() const { return ScreensaverPathOf(scr_file_name_); }
  std::string ScreensaverPublicPath() const;
  // The screensaver of another file name (an earlier installation's).
  std::string ScreensaverPathOf(std::string_view scr_file_name) const;
  // The trusted folder the program folder lies in, and the program folder.
  std::string ProgramRoot() const;
  std::string ProgramFolder() const;
  std::string UninstallerPath() const;
  std::string UninstallSettingsPath() const;

  // ---- links, in an installation's language (1 English .. 8 Russian)
  // The Start-menu programs and the desktop the links go into: the user's,
  // or every user's.
  std::string ProgramsFolder() const;
  std::string DesktopFolder() const;
  // True when those are the user's own, which the user's registry names.
  bool LinksInUserFolders() const { return !all_users_; }
  std::string StartMenuFolder(int32_t language) const;
  std::string ScreensaverLink(int32_t language) const;
  std::string UninstallLink(int32_t language) const;
  std::string DesktopLink(int32_t language) const;
  // A per-user installation's links to the screensaver's settings and to
  // the uninstaller's /activate; empty for the machine scope.
  std::string SettingsLink(int32_t language) const;
  std::string ActivateLink(int32_t language) const;

  // ---- registry
  RegistryRoot EntryRoot() const;
  std::string EntryKey() const;
  RegistryRoot RecordRoot() const;
  std::string RecordKey() const;
  std::string CompanyKey() const;
  // Where a run notes what it is about to do, so that one killed midway is
  // undone by the next: values of the record's key in the hive of the
  // installation's files (the machine's, which only administrators write,
  // for the machine scope).
  RegistryRoot JournalRoot() const;
  std::string JournalKey() const { return RecordKey(); }

 private:
  std::string company_;
  std::string title_;
  std::string scr_file_name_;
  InstallScope scope_;
  bool all_users_;
  InstallFolders folders_;
};

// The key name of the installed-programs entry, "<title> Screensaver", the
// same in every language so that deployment tools find it.
std::string EntryKeyName(std::string_view title);

// Every file that an installation of these names can have written on this
// machine, in any language and with either place for its links: what an
// uninstallation may delete, and nothing else. `root` is the trusted folder
// a file lies under: the folders between the two are the installation's
// own, and only they go when left empty. `user_item`: in the user's own
// folders, which the user's registry names.
struct FootprintFile {
  std::string path;
  std::string root;
  bool user_item = false;
};
std::vector<FootprintFile> FootprintOf(const InstallModel& model);

}  // namespace lumiset
