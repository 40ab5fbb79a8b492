#pragma once

// The journal of a run: before a run changes anything, it notes what it is
// about to do, with the names of every file it sets aside, in the registry
// next to the installation's record (the machine's hive for the machine
// scope, which only administrators can write). A run killed at any moment
// leaves the journal; the next run of the installer, /u or the uninstaller
// undoes what it lists (or, when the run was already committing, finishes
// it) before anything else, and removes every file of ours it names.

#include <optional>
#include <string>
#include <vector>

#include "base/platform.h"
#include "install/plan.h"

namespace lumiset {

// One step of a run as noted: what undoing it, or finishing it after the
// commit, needs, in a later process if need be.
struct JournalEntry {
  ActionKind kind = ActionKind::kSetValue;
  std::string path;
  std::string staged;  // kPlaceFile: the new file, before it takes the name
  std::string aside;   // the earlier file under its second name, or the removed one
  bool existed = false;
  RegistryRoot root = RegistryRoot::kCurrentUser;
  std::string section;
  std::string name;
  RegistryValue before;
};

struct JournalContents {
  bool committing = false;  // every step was done; the run was finishing
  std::vector<JournalEntry> entries;
};

// The one line a journal entry is stored as, and back; nullopt for a line
// that does not parse (a damaged journal is dropped, not followed).
std::string EncodeJournalEntry(const JournalEntry& entry);
std::optional<JournalEntry> DecodeJournalEntry(std::string_view line);

class Journal {
 public:
  Journal(Platform& p, RegistryRoot root, std::string key)
      : p_(p), root_(root), key_(std::move(key)) {}

  // The journal a run left, if any.
  static std::optional<JournalContents> Read(Platform& p, RegistryRoot root,
                                             const std::string& key);

  // Notes step `index` before it is done.
  Status Note(size_t index, const JournalEntry& entry);
  // Every step is done: from here the run finishes, whatever happens.
  Status MarkCommitting();
  // Removes the journal of a run that has ended, `count` steps long.
  void Remove(size_t count);

 private:
  Platform& p_;
  RegistryRoot root_;
  std::string key_;
};

// Undoes one noted step, as far as it was done (best effort; the log says
// what could not be put back). False when something stayed.
bool UndoEntry(Platform& p, const JournalEntry& entry);
// Finishes one step after the commit: the earlier file or the removed one
// is deleted (at the next restart when it is in use).
void FinishEntry(Platform& p, const JournalEntry& entry);

// Finishes every step of a run that commits (FinishEntry), then removes
// its journal: keys left empty go only once the journal's own values are
// out of them.
void FinishRun(Platform& p, const std::vector<JournalEntry>& entries, Journal& journal);

// Undoes (or, for a run that was committing, finishes) what an unfinished
// run's journal lists, latest first, then removes the journal.
void RecoverFromJournal(Platform& p, const JournalContents& contents, RegistryRoot root,
                          const std::string& key);

}  // namespace lumiset
