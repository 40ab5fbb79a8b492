#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/platform.h"
#include "package/install_model.h"
#include "setup/machine_facts.h"

namespace lumiset {

// The footprint file `path` names, or why it names none. An uninstallation
// deletes nothing else, whatever a record says: the paths are compared in
// full with ".", "..", doubled separators and short names resolved and
// letter case ignored; one is refused when a junction or symbolic link lies
// on the way below its trusted folder (a user may plant one to send a
// deletion elsewhere), or, for a file in the user's own folders, when
// CheckUserItem refuses it.
std::optional<FootprintFile> MatchFootprint(Platform& p, const MachineFacts& facts,
                                            const std::vector<FootprintFile>& footprint,
                                            const std::string& path, std::string* refusal);

// Removes `folder` and each folder above it that is left empty, up to and
// without `root`; never through a link, and never one outside `root`.
void PruneEmptyFolders(Platform& p, const std::string& folder, const std::string& root);

}  // namespace lumiset
