/*
 * Keeps a run's journal as registry values under one key: a state value ("applying" or
 * "committing") and numbered entries, each a JournalEntry encoded as a line of length-prefixed
 * fields. Note writes the state together with step 0, and then each entry before its step is done.
 * MarkCommitting switches the state, and Remove deletes the entries latest first, then the state,
 * then the keys left empty. Recovery reads the journal and, by its state, either undoes the
 * entries latest first with UndoEntry or completes them with FinishEntry.
 */
#include "install/journal.h"

#include <charconv>

#include "base/platform_helpers.h"
#include "install/footprint.h"
#include "setup/install_log.h"

namespace lumiset {
namespace {

constexpr char kStateValue[] = "JournalState";
constexpr char kApplying[] = "applying";
constexpr char kCommitting[] = "committing";
constexpr char kEntryPrefix[] = "Journal";
// A plan is a few dozen steps; a journal claiming more is damaged.
constexpr size_t kMaxEntries = 4096;

// Pads the index to at least four digits: 7 gives "Journal0007", and 12345 gives "Journal12345"
// with nothing cut off. Read stops at the first missing index, so the entries must be numbered
// without gaps from 0.
std::string EntryName(size_t index) {
  std::string digits = std::to_string(index);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return kEntryPrefix + digits;
}

// Fields are "<length>:<text>", one after another, so that any text (a
// registry value of another program) survives.
void Put(std::string& line, std::string_view field) {
  // Example: "abc" becomes "3:abc", and an empty field becomes "0:".
  line += std::to_string(field.size());
  line += ':';
  line += field;
}

class FieldReader {
 public:
  explicit FieldReader(std::string_view line) : rest_(line) {}
  // Reads a decimal length, requires a ':' after it and at least that many bytes left. Example:
  // with "3:abc0:" left, it returns "abc" and leaves "0:". An empty rest has no digits and gives
  // nullopt.
  std::optional<std::string_view> Next() {
    size_t length = 0;
    const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), length);
    const size_t digits = static_cast<size_t>(end - rest_.data());
    // Comparing the length with the bytes that remain avoids adding to a length that came from the
    // line and could be huge.
    if (error != std::errc() || digits == 0 || digits >= rest_.size() || rest_[digits] != ':' ||
        length > rest_.size() - digits - 1) {
      return std::nullopt;
    }
    const std::string_view field = rest_.substr(digits + 1, length);
    rest_.remove_prefix(digits + 1 + length);
    return field;
  }
  bool done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// The whole field must be digits: "", "12x", "-1" and any value above UINT32_MAX all give nullopt.
std::optional<uint32_t> Number(std::optional<std::string_view> field) {
  uint32_t value = 0;
  if (!field) return std::nullopt;
  const auto [end, error] = std::from_chars(field->data(), field->data() + field->size(), value);
  if (error != std::errc() || end != field->data() + field->size()) return std::nullopt;
  return value;
}

// An empty name counts as absent, so an entry's unused staged or aside name is skipped. A folder
// at the path also counts as absent.
bool Present(Platform& p, const std::string& path) {
  return !path.empty() && p.QueryPath(path) == Platform::PathKind::kFile;
}

// An absent earlier value means the value must not exist, so it is deleted, and only when it is
// there.
Status Restore(Platform& p, RegistryRoot root, const std::string& key, const std::string& name,
               const RegistryValue& value) {
  switch (value.kind) {
    case RegistryValue::Kind::kText:
      return p.WriteRegistryString(root, key, name, value.text);
    case RegistryValue::Kind::kNumber:
      return p.WriteRegistryDword(root, key, name, value.number);
    case RegistryValue::Kind::kAbsent:
      break;
  }
  if (!p.RegistryValueExists(root, key, name)) return Status::Ok();
  return p.DeleteRegistryValue(root, key, name);
}

}  // namespace

// Eleven fields in a fixed order, which DecodeJournalEntry reads back in the same order. The root
// is stored as 1 for the machine's hive and 0 otherwise.
std::string EncodeJournalEntry(const JournalEntry& e) {
  std::string line;
  Put(line, std::to_string(static_cast<int>(e.kind)));
  Put(line, e.path);
  Put(line, e.staged);
  Put(line, e.aside);
  Put(line, e.existed ? "1" : "0");
  Put(line, e.root == RegistryRoot::kLocalMachine ? "1" : "0");
  Put(line, e.section);
  Put(line, e.name);
  Put(line, std::to_string(static_cast<int>(e.before.kind)));
  Put(line, e.before.text);
  Put(line, std::to_string(e.before.number));
  return line;
}

std::optional<JournalEntry> DecodeJournalEntry(std::string_view line) {
  FieldReader r(line);
  JournalEntry e;
  const std::optional<uint32_t> kind = Number(r.Next());
  const std::optional<std::string_view> path = r.Next();
  const std::optional<std::string_view> staged = r.Next();
  const std::optional<std::string_view> aside = r.Next();
  const std::optional<uint32_t> existed = Number(r.Next());
  const std::optional<uint32_t> root = Number(r.Next());
  const std::optional<std::string_view> section = r.Next();
  const std::optional<std::string_view> name = r.Next();
  const std::optional<uint32_t> before_kind = Number(r.Next());
  const std::optional<std::string_view> before_text = r.Next();
  const std::optional<uint32_t> before_number = Number(r.Next());
  // Every field must parse, the kinds must be in range, the flags must be 0 or 1, and no bytes may
  // follow the last field.
  if (!kind || *kind > static_cast<uint32_t>(ActionKind::kPruneKey) || !path || !staged || !aside ||
      !existed || *existed > 1 || !root || *root > 1 || !section || !name || !before_kind ||
      *before_kind > static_cast<uint32_t>(RegistryValue::Kind::kNumber) || !before_text ||
      !before_number || !r.done()) {
    return std::nullopt;
  }
  e.kind = static_cast<ActionKind>(*kind);
  e.path = *path;
  e.staged = *staged;
  e.aside = *aside;
  e.existed = *existed == 1;
  e.root = *root == 1 ? RegistryRoot::kLocalMachine : RegistryRoot::kCurrentUser;
  e.section = *section;
  e.name = *name;
  e.before.kind = static_cast<RegistryValue::Kind>(*before_kind);
  e.before.text = *before_text;
  e.before.number = *before_number;
  return e;
}

std::optional<JournalContents> Journal::Read(Platform& p, RegistryRoot root,
                                             const std::string& key) {
  const RegistryValue state = p.ReadRegistryValue(root, key, kStateValue);
  if (!state.present()) return std::nullopt;
  JournalContents contents;
  // Any state other than "committing", including an unknown text, is treated as a run that was
  // still applying.
  contents.committing = state.text == kCommitting;
  for (size_t i = 0; i < kMaxEntries; ++i) {
    const RegistryValue line = p.ReadRegistryValue(root, key, EntryName(i));
    // A missing entry, or one that is not text, ends the list: the entries up to there are the
    // ones noted.
    if (line.kind != RegistryValue::Kind::kText) break;
    std::optional<JournalEntry> entry = DecodeJournalEntry(line.text);
    // The entries read before the damaged one are still returned and followed.
    if (!entry) {
      Log().Line("the journal of an unfinished run is damaged at " + EntryName(i) +
                 ": its steps from there on are not followed");
      break;
    }
    contents.entries.push_back(std::move(*entry));
  }
  return contents;
}

Status Journal::Note(size_t index, const JournalEntry& entry) {
  // The state is written before the first entry, so a journal that has entries always has a state
  // for Read to find.
  if (index == 0) {
    if (Status state = p_.WriteRegistryString(root_, key_, kStateValue, kApplying); !state) {
      return state;
    }
  }
  return p_.WriteRegistryString(root_, key_, EntryName(index), EncodeJournalEntry(entry));
}

Status Journal::MarkCommitting() {
  return p_.WriteRegistryString(root_, key_, kStateValue, kCommitting);
}

void Journal::Remove(size_t count) {
  // Latest first, so that what stays after a failure is the journal's
  // first steps, which a later run reads.
  for (size_t i = count; i-- > 0;) {
    const std::string name = EntryName(i);
    // The first delete that fails stops the removal: the state stays, so a later run still reads
    // the entries that remain.
    if (p_.RegistryValueExists(root_, key_, name) && !p_.DeleteRegistryValue(root_, key_, name)) {
      return;
    }
  }
  // The state goes last, and only once every step is gone: until then a
  // later run still finds the journal, and finishes removing it.
  if (p_.RegistryValueExists(root_, key_, kStateValue) &&
      !p_.DeleteRegistryValue(root_, key_, kStateValue)) {
    return;
  }
  // The journal's key, and those above it up to the company's, when nothing
  // else is in them: the journal of a run for one user made them in the
  // machine's hive. The first component (SOFTWARE) always stays.
  // A run killed between those deletions leaves the upper ones behind.
  std::string key = key_;
  // Walks upward while the key still holds a backslash. Example: "SOFTWARE\A\B" tries
  // "SOFTWARE\A\B", then "SOFTWARE\A", and stops at "SOFTWARE". A key that does not exist is
  // passed over; one that is not empty, or that cannot be deleted, ends the walk.
  while (key.find('\\') != std::string::npos) {
    if (p_.RegistryKeyExists(root_, key) &&
        (!p_.RegistryKeyIsEmpty(root_, key) || !p_.DeleteRegistryKey(root_, key))) {
      break;
    }
    key = key.substr(0, key.rfind('\\'));
  }
}

// Each entry is noted before its step, so every case first checks what is actually there. A step
// that was never done, or only partly done, is undone only as far as it went.
bool UndoEntry(Platform& p, const JournalEntry& e) {
  Status undone;
  switch (e.kind) {
    case ActionKind::kPlaceFile:
      // The staged copy never took the name, so it is simply dropped, and a failure to drop it is
      // not counted.
      if (Present(p, e.staged)) p.RemoveFile(e.staged).IgnoreError();
      if (!e.existed) {
        if (Present(p, e.path)) undone = p.RemoveFile(e.path);
      } else if (Present(p, e.aside)) {
        // Still the same file under both names: the name was never
        // replaced, and only the second name goes.
        undone = p.SameFile(e.aside, e.path) ? p.RemoveFile(e.aside) : p.RenameOver(e.aside, e.path);
      }
      break;
    case ActionKind::kRemoveFile:
      // The removed file is renamed back only when nothing has taken its name since.
      if (Present(p, e.aside) && !Present(p, e.path)) undone = p.RenameFile(e.aside, e.path);
      break;
    case ActionKind::kMakeFolder:
      if (p.QueryPath(e.path) == Platform::PathKind::kFolder) undone = p.RemoveFolder(e.path);
      break;
    case ActionKind::kSetValue:
      // A step that failed before it changed anything has nothing to undo.
      if (p.ReadRegistryValue(e.root, e.path, e.name) != e.before) {
        undone = Restore(p, e.root, e.path, e.name, e.before);
      }
      break;
    case ActionKind::kSetIni:
      if (p.ReadIniString(e.path, e.section, e.name) != e.before.text) {
        undone = p.WriteIniString(e.path, e.section, e.name, e.before.text);
      }
      break;
    case ActionKind::kMakeKey:
      // A key is deleted only while empty, so values written into it by others keep it.
      if (p.RegistryKeyIsEmpty(e.root, e.path)) undone = p.DeleteRegistryKey(e.root, e.path);
      break;
    case ActionKind::kPruneFolder:
    case ActionKind::kPruneKey:
      break;  // only done at the commit
  }
  // Undone stays OK for the cases where nothing was needed, so only real failures are logged.
  Log().IfFailed("undo the change of " + e.path + (e.name.empty() ? "" : " " + e.name), undone);
  return undone.ok();
}

void FinishEntry(Platform& p, const JournalEntry& e) {
  if (e.kind == ActionKind::kPruneFolder) return PruneEmptyFolders(p, e.path, e.aside);
  if (e.kind == ActionKind::kPruneKey) {
    if (p.RegistryKeyIsEmpty(e.root, e.path)) {
      Log().IfFailed("delete the empty key " + e.path, p.DeleteRegistryKey(e.root, e.path));
    }
    return;
  }
  // Folder, value, ini and key steps need nothing after the commit.
  if (e.kind != ActionKind::kPlaceFile && e.kind != ActionKind::kRemoveFile) return;
  if (Present(p, e.staged)) p.RemoveFile(e.staged).IgnoreError();
  if (!Present(p, e.aside)) return;
  // Attributes are set on what a link leads to: only a plain file's.
  if (CheckNoLinkOnTheWay(p, e.aside)) p.SetNormalAttributes(e.aside).IgnoreError();
  if (Status removed = p.RemoveFile(e.aside); !removed) {
    // A screensaver still running keeps its file: it goes at the restart.
    Log().IfFailed("delete " + e.aside + " at the next restart", p.RemoveFileAtRestart(e.aside));
  }
}

void FinishRun(Platform& p, const std::vector<JournalEntry>& entries, Journal& journal) {
  // Key pruning runs a second time after Remove: the journal's key may be among the keys, and it
  // is only empty once the journal's values are gone.
  for (const JournalEntry& e : entries) FinishEntry(p, e);
  journal.Remove(entries.size());
  for (const JournalEntry& e : entries) {
    if (e.kind == ActionKind::kPruneKey) FinishEntry(p, e);
  }
}

void RecoverFromJournal(Platform& p, const JournalContents& contents, RegistryRoot root,
                          const std::string& key) {
  Log().Line(std::string("an earlier run was cut short while ") +
             (contents.committing ? "finishing: its last steps are done now"
                                  : "changing the machine: what it changed is undone now"));
  Journal journal(p, root, key);
  if (contents.committing) return FinishRun(p, contents.entries, journal);
  // Latest first, so that later steps (a file in a new folder) are undone before earlier ones (the
  // folder). A failed undo is only logged; the journal is removed all the same.
  for (auto it = contents.entries.rbegin(); it != contents.entries.rend(); ++it) UndoEntry(p, *it);
  journal.Remove(contents.entries.size());
}

}  // namespace lumiset
