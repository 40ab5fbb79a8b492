/*
 * Wraps Platform calls into path helpers: mapping between the WOW64 System32 and Sysnative
 * aliases, testing for files, locating Program Files, building case-folded paths for comparison,
 * refusing links along a path, and creating folder trees. Each helper takes the Platform by
 * reference and keeps no state between calls. CheckNoLinkOnTheWay walks a path's existing prefixes
 * from the drive or share down, then compares where the deepest one finally leads with its
 * canonical form. EnsureFolderTree walks prefixes the same way and creates the missing ones in
 * order, shallowest first.
 */
#include "base/platform_helpers.h"

#include "base/text.h"

namespace lumiset {

std::string ToNativeSystemPath(std::string_view path, bool wow64) {
  if (!wow64) return std::string(path);
  // Two passes replace only the spellings "Sysnative" and "sysnative"; another case such as
  // "SYSNATIVE" passes through unchanged.
  return ReplaceAll(ReplaceAll(path, "Sysnative", "System32"), "sysnative", "System32");
}

std::string ToSysnativePath(std::string_view path, bool wow64) {
  if (!wow64) return std::string(path);
  return ReplaceAll(ReplaceAll(path, "System32", "Sysnative"), "system32", "Sysnative");
}

bool PathIsFile(Platform& p, const std::string& path) {
  if (path.empty()) return false;
  // Only QueryPath's kind decides, so a folder and a missing path both give false.
  return p.QueryPath(path) == Platform::PathKind::kFile;
}

bool FileExists(Platform& p, const std::string& path) {
  if (path.empty()) return false;
  const std::vector<FindEntry> found = p.FindFiles(path);
  // Only the first entry the search returns is looked at.
  return !found.empty() && !found.front().is_folder;
}

std::optional<std::string> RegisteredProgramFiles(Platform& p) {
  return p.ReadRegistryString(RegistryRoot::kLocalMachine,
                              "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
}

std::string ProgramFilesFolder(Platform& p) {
  std::string folder = p.SpecialFolderPath(SpecialFolder::kProgramFiles).value_or("");
  // An empty answer from the shell counts as unknown, so the registry is tried next; value_or
  // turns a nullopt from either into the same empty string.
  if (folder.empty()) folder = RegisteredProgramFiles(p).value_or("");
  return folder;
}

std::string ComparablePath(Platform& p, const std::string& path) {
  // When CanonicalPath yields nothing, the raw path is folded instead: it still compares without
  // regard to case, but its dots and short names stay unresolved.
  return FoldPathCase(p.CanonicalPath(path).value_or(path));
}

Status CheckNoLinkOnTheWay(Platform& p, const std::string& path) {
  constexpr char kWhat[] = "a junction or symbolic link lies on the way at";
  // The components after the drive ("C:\\") or the share ("\\\\server\\share").
  size_t start = 2;
  // For "\\srv\share\a", server_end is 5 and start becomes 11, the backslash after "share". A
  // share path with no separator after the share starts past its end, so nothing is checked.
  if (path.starts_with("\\\\")) {
    const size_t server_end = path.find('\\', 2);
    start = server_end == std::string::npos ? path.size() : path.find('\\', server_end + 1);
    if (start == std::string::npos) start = path.size();
  }
  std::string deepest;
  // Each separator, and the end of the path, marks a prefix. For "C:\a\b", start is 2 and the
  // prefixes checked are "C:\a" and then "C:\a\b".
  for (size_t pos = start + 1; pos <= path.size(); ++pos) {
    if (pos < path.size() && path[pos] != '\\') continue;
    // This skips the empty component of a doubled or trailing backslash, so no prefix ending in a
    // separator is queried.
    if (path[pos - 1] == '\\') continue;  // no component before this separator
    const std::string prefix = path.substr(0, pos);
    // A prefix that QueryPath does not report does not exist, so nothing deeper can exist either,
    // and the walk ends.
    if (!p.QueryPath(prefix)) break;
    if (p.IsReparsePoint(prefix)) return Status::Failure(StatusCode::kAccessDenied, kWhat, prefix);
    // deepest ends as the last existing prefix; the final-path comparison below covers every
    // component above it at once.
    deepest = prefix;
  }
  if (deepest.empty()) return Status::Ok();
  // A link the attributes do not show (Wine shows a file's as a plain file)
  // still leads elsewhere.
  const std::optional<std::string> leads_to = p.FinalPath(deepest);
  const std::optional<std::string> canonical = p.CanonicalPath(deepest);
  // A failed lookup of either form is treated as a link, as is any difference between the two
  // after case folding. The message names the target only when FinalPath answered.
  if (!leads_to || !canonical || FoldPathCase(*leads_to) != FoldPathCase(*canonical)) {
    return Status::Failure(StatusCode::kAccessDenied, kWhat,
                           deepest + (leads_to ? " (it leads to " + *leads_to + ")" : ""));
  }
  return Status::Ok();
}

Status EnsureFolderTree(Platform& p, const std::string& path) {
  // The limit is applied to UTF-16 units, which is how the system measures paths, not to UTF-8
  // bytes.
  if (path.size() < 3 || Utf16Length(path) > kMaxPathChars) {
    return Status::Failure(StatusCode::kInvalidArgument, "create the folder", path);
  }
  std::string work = path;
  // With the trailing separator dropped, the last prefix is the full path itself.
  if (work.back() == '\\') work.pop_back();
  const bool network = work.size() >= 2 && work[0] == '\\' && work[1] == '\\';
  // Positions past 2 skip "C:" and "C:\", which are never created.
  for (size_t pos = 0; pos <= work.size(); ++pos) {
    // UTF-8 never hides a backslash inside another character.
    if (pos < work.size() && work[pos] != '\\') continue;
    // For "C:\a\b", pos 2 is skipped, pos 4 gives "C:\a" and pos 6 gives "C:\a\b". For
    // "\\srv\share\a", the first prefixes are "\\srv" and "\\srv\share".
    if (pos <= 2) continue;
    const std::string prefix = work.substr(0, pos);
    // Each network prefix goes straight to MakeFolder with its result dropped, so a network path
    // always ends in Ok.
    if (network) {
      // The server and share cannot be created; they fail quietly.
      p.MakeFolder(prefix).IgnoreError();
      continue;
    }
    const std::vector<FindEntry> found = p.FindFiles(prefix);
    if (found.empty()) {
      // A MakeFolder failure is returned at once, and the folders made for shallower prefixes
      // stay.
      if (Status made = p.MakeFolder(prefix); !made) return made;
    } else if (!found.front().is_folder) {
      return Status::Failure(StatusCode::kInvalidArgument,
                             "create the folder (a file of that name is in the way)", prefix);
    }
  }
  return Status::Ok();
}

}  // namespace lumiset
