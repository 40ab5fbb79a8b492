/*
 * Collects what start-up needs to know about the machine from the Platform into a MachineFacts,
 * and copies its folders into the InstallFolders that the installation model takes. Folder paths
 * lose their trailing backslashes, except where that would cut a drive root, and a special folder
 * the system does not know becomes empty.
 */
#include "setup/machine_facts.h"

#include "base/platform_helpers.h"
#include "base/text.h"

namespace lumiset {
namespace {

// Trims trailing backslashes but keeps at least three characters, so a drive root such as "C:\"
// stays whole; an unknown folder yields an empty path.
std::string Folder(Platform& p, SpecialFolder which) {
  std::string path = p.SpecialFolderPath(which).value_or("");
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

}  // namespace

std::string FormSystemDir(std::string_view system_directory, bool wow64) {
  std::string dir = AsciiLower(system_directory);
  while (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  // Only a letter is capitalised: "C:\WINDOWS\System32\" becomes "C:\windows\system32" before the
  // WOW64 mapping.
  if (!dir.empty() && dir[0] >= 'a' && dir[0] <= 'z') dir[0] = static_cast<char>(dir[0] - 'a' + 'A');
  return ToSysnativePath(dir, wow64);
}

MachineFacts GatherMachineFacts(Platform& p, bool vista_or_later) {
  MachineFacts facts;
  facts.wow64 = p.IsWow64();
  facts.vista_or_later = vista_or_later;
  facts.system_account = p.RunsAsSystemAccount();
  facts.elevated = p.RunsElevated();
  facts.system_dir = FormSystemDir(p.SystemDirectory(), facts.wow64);
  facts.windows_dir = p.WindowsDirectory();
  facts.module_path = p.ModulePath();
  facts.program_files = ProgramFilesFolder(p);
  while (facts.program_files.size() > 3 && facts.program_files.back() == '\\') {
    facts.program_files.pop_back();
  }
  facts.programs = Folder(p, SpecialFolder::kPrograms);
  facts.desktop = Folder(p, SpecialFolder::kDesktop);
  facts.common_programs = Folder(p, SpecialFolder::kCommonPrograms);
  facts.common_desktop = Folder(p, SpecialFolder::kCommonDesktop);
  // Left empty when LocalAppData is unknown, rather than set to a bare "\Programs".
  if (const std::string local = Folder(p, SpecialFolder::kLocalAppData); !local.empty()) {
    facts.local_programs = local + "\\Programs";
  }
  facts.user_lang_id = p.UserDefaultLangId();
  return facts;
}

InstallFolders FoldersOf(const MachineFacts& facts) {
  InstallFolders folders;
  folders.system = facts.system_dir;
  folders.system_public = ToNativeSystemPath(facts.system_dir, facts.wow64);
  folders.program_files = facts.program_files;
  folders.local_programs = facts.local_programs;
  folders.programs = facts.programs;
  folders.desktop = facts.desktop;
  folders.common_programs = facts.common_programs;
  folders.common_desktop = facts.common_desktop;
  return folders;
}

}  // namespace lumiset
