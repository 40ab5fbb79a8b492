#include "install/footprint.h"

#include "base/platform_helpers.h"
#include "base/text.h"
#include "install/user_folders.h"

namespace lumiset {
namespace {



}  // namespace

std::optional<FootprintFile> MatchFootprint(Platform& p, const MachineFacts& facts,
                                            const std::vector<FootprintFile>& footprint,
                                            const std::string& path, std::string* refusal) {
  if (!p.CanonicalPath(path)) {
    *refusal = "not a full path";
    return std::nullopt;
  }
  const std::string wanted = ComparablePath(p, path);
  for (const FootprintFile& file : footprint) {
    if (ComparablePath(p, file.path) != wanted) continue;
    if (file.user_item) {
      if (Status allowed = CheckUserItem(p, facts, file.path); !allowed) {
        *refusal = allowed.ToString();
        return std::nullopt;
      }
      return file;
    }
    // Every step below the trusted folder must be a real folder or file.
    for (std::string at = file.path; at.size() > file.root.size(); at = FolderOf(at)) {
      if (p.IsReparsePoint(at)) {
        *refusal = "a junction or symbolic link lies on the way at " + at;
        return std::nullopt;
      }
    }
    return file;
  }
  *refusal = "no installation of this screensaver writes there";
  return std::nullopt;
}

void PruneEmptyFolders(Platform& p, const std::string& folder, const std::string& root) {
  const std::string trusted = FoldPathCase(WithBackslash(root));
  for (std::string at = folder; at.size() > root.size() &&
                                FoldPathCase(at).starts_with(trusted);
       at = FolderOf(at)) {
    // One already gone (an earlier attempt removed it) is no reason to stop.
    if (!p.QueryPath(at)) continue;
    if (p.IsReparsePoint(at)) break;
    // Never stand inside the folder being removed.
    p.SetCurrentFolder(FolderOf(at)).IgnoreError();
    // A folder with desktop.ini is customised by the shell: keep its
    // attributes (it is not empty anyway).
    if (!FileExists(p, at + "\\desktop.ini")) p.SetNormalAttributes(at).IgnoreError();
    if (!p.RemoveFolder(at)) break;
  }
}

}  // namespace lumiset
