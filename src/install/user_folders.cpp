/*
 * Checks a path that an elevated run is about to write or delete for the user. The checks run in
 * turn: machine folders, then links on the way, then the user's own access. The first failure is
 * returned.
 */
#include "install/user_folders.h"

#include "base/platform_helpers.h"
#include "base/text.h"

namespace lumiset {
namespace {

bool Inside(const std::string& path, const std::string& folder) {
  // The added backslash keeps C:\Windows2 from counting as inside C:\Windows; an empty folder
  // contains nothing.
  return !folder.empty() && (path == folder || path.starts_with(WithBackslash(folder)));
}

Status CheckMachineFolders(Platform& p, const MachineFacts& facts, const std::string& path) {
  const std::string item = ComparablePath(p, path);
  for (const std::string* machine :
       {&facts.windows_dir, &facts.system_dir, &facts.program_files, &facts.common_programs,
        &facts.common_desktop}) {
    // Both sides are compared in ComparablePath form, and a machine folder left empty in the facts
    // is skipped.
    if (!machine->empty() && Inside(item, ComparablePath(p, *machine))) {
      return Status::Failure(StatusCode::kAccessDenied,
                             "write for the user into a folder of the machine (" + *machine +
                                 "), where the user's folders were redirected:",
                             path);
    }
  }
  return Status::Ok();
}

Status CheckUserAccess(Platform& p, const std::string& path) {
  if (p.UserMayWrite(path)) return Status::Ok();
  return Status::Failure(StatusCode::kAccessDenied,
                         "write where the user could not without administrator rights:", path);
}


}  // namespace

Status CheckUserItem(Platform& p, const MachineFacts& facts, const std::string& path) {
  if (Status machine = CheckMachineFolders(p, facts, path); !machine) return machine;
  // Only the file's folders are checked for links, so a link at the file's own name passes here.
  if (Status plain = CheckNoLinkOnTheWay(p, FolderOf(path)); !plain) return plain;
  return CheckUserAccess(p, path);
}

Status CheckUserFolder(Platform& p, const MachineFacts& facts, const std::string& path) {
  if (Status machine = CheckMachineFolders(p, facts, path); !machine) return machine;
  if (Status plain = CheckNoLinkOnTheWay(p, path); !plain) return plain;
  return CheckUserAccess(p, path);
}

}  // namespace lumiset
