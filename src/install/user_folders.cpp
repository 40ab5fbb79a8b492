#include "install/user_folders.h"

#include "base/platform_helpers.h"
#include "base/text.h"

namespace lumiset {
namespace {

// The form two paths are compared in: resolved, long names, letter case
// folded.
std::string Comparable(Platform& p, const std::string& path) {
  return FoldPathCase(p.CanonicalPath(path).value_or(path));
}

bool Inside(const std::string& path, const std::string& folder) {
  return !folder.empty() && (path == folder || path.starts_with(WithBackslash(folder)));
}

}  // namespace

namespace {

Status CheckMachineFolders(Platform& p, const MachineFacts& facts, const std::string& path) {
  const std::string item = Comparable(p, path);
  for (const std::string* machine :
       {&facts.windows_dir, &facts.system_dir, &facts.program_files, &facts.common_programs,
        &facts.common_desktop}) {
    if (!machine->empty() && Inside(item, Comparable(p, *machine))) {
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

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

Status CheckUserItem(Platform& p, const MachineFacts& facts, const std::string& path) {
  if (Status machine = CheckMachineFolders(p, facts, path); !machine) return machine;
  if (Status plain = CheckNoLinkOnTheWay(p, FolderOf(path)); !plain) return plain;
  return CheckUserAccess(p, path);
}

Status CheckUserFolder(Platform& p, const MachineFacts& facts, const std::string& path) {
  if (Status machine = CheckMachineFolders(p, facts, path); !machine) return machine;
  if (Status plain = CheckNoLinkOnTheWay(p, path); !plain) return plain;
  return CheckUserAccess(p, path);
}

}  // namespace lumiset
