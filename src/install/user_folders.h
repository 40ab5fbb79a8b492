#pragma once

#include <string>

#include "base/platform.h"
#include "setup/machine_facts.h"

namespace lumiset {

// An elevated run writes into the user's own folders (the user's Start
// menu and desktop), which the user's registry names and any program of
// the user can change or redirect at any moment. It writes or deletes
// there only what the user could with the user's own rights: never inside
// the machine's folders (the Windows and system folders, Program Files, the
// Start menu and desktop of every user), never through a junction or
// symbolic link on the way, and never where the user's own token has no
// access. Ok, or a kAccessDenied failure that says why.
//
// For a file: its folders must be plain; a link at the file's own name is
// replaced or deleted as the file itself, never followed.
Status CheckUserItem(Platform& p, const MachineFacts& facts, const std::string& path);
// For a folder the run creates or writes into: plain all the way.
Status CheckUserFolder(Platform& p, const MachineFacts& facts, const std::string& path);

}  // namespace lumiset
