/*
 * Simulates a Windows machine in memory for tests, with a case-insensitive file tree on drive C:,
 * a registry map, initialization-file values and records of side effects such as started programs,
 * shell opens and commits. Every path goes through Key, which lower-cases it and strips trailing
 * backslashes, so nodes_ is looked up and ordered by that key while each Node keeps the spelling
 * it was created with. A file's bytes live in one shared vector per Node. Writers, hard links and
 * renamed nodes hold that same vector, so a write shows at once through every name sharing it.
 * Tests read the outcome through HasFile, FileBytes, Dump and the public record fields.
 */
#include "fake_platform.h"

#include <algorithm>
#include <cstring>

#include "base/memory_file.h"

namespace lumiset::testing {
namespace {

// Folds ASCII letters only; every other byte, UTF-8 sequences included, passes through unchanged,
// so non-ASCII names compare byte for byte.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Fold(c);
  return out;
}

// Recursive match with case folded per character: "*" tries every split of the remaining name and
// "?" consumes one character. Example: "*.TXT" against "a.txt" fails for the split at 0 and
// succeeds once "*" has taken "a".
bool Match(std::string_view p, std::string_view n) {
  if (p.empty()) return n.empty();
  // Lets a trailing ".*" match when the name is used up, so "*.*" matches "readme": the star takes
  // all six letters and ".*" meets the empty rest.
  if (p == ".*" && n.empty()) return true;
  if (p[0] == '*') {
    for (size_t k = 0; k <= n.size(); ++k) {
      if (Match(p.substr(1), n.substr(k))) return true;
    }
    return false;
  }
  // A literal or "?" needs a character left to consume.
  if (n.empty()) return false;
  if (p[0] != '?' && Fold(p[0]) != Fold(n[0])) return false;
  return Match(p.substr(1), n.substr(1));
}

// The fake's failures name the step and the path; they carry no system code.
Status Refused(const char* what, const std::string& path) {
  return Status::Failure(what, path, 0);
}

// A snapshot reader: it owns its own vector, so writes made to the file after opening are not seen
// through it.
class MemoryReadable final : public ReadableFile {
 public:
  explicit MemoryReadable(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() override { return bytes_.size(); }
  Status ReadAt(uint64_t offset, void* dst, size_t n) override {
    // Written as two comparisons so offset + n cannot overflow. With 10 bytes, offset 8 and n 3,
    // the 3 exceeds the 2 bytes left and the whole read is refused; a read ending exactly at the
    // end succeeds.
    if (offset > bytes_.size() || n > bytes_.size() - offset) return ShortRead();
    if (n) std::memcpy(dst, bytes_.data() + offset, n);
    return Status::Ok();
  }

 private:
  std::vector<uint8_t> bytes_;
};

// Writes into a Node's shared byte vector; pos_ is this writer's own cursor, so two writers on one
// file do not move each other.
class MemoryWritable final : public WritableFile {
 public:
  explicit MemoryWritable(std::shared_ptr<std::vector<uint8_t>> data) : data_(std::move(data)) {}
  Status Write(const void* src, size_t n) override {
    if (n == 0) return Status::Ok();
    const auto* b = static_cast<const uint8_t*>(src);
    // Grows the vector to fit, so a Seek past the end leaves a zero-filled gap: size 10, Seek(20),
    // then a 2-byte Write gives 22 bytes with bytes 10 to 19 zero.
    if (data_->size() < pos_ + n) data_->resize(pos_ + n);
    std::memcpy(data_->data() + pos_, b, n);
    pos_ += n;
    return Status::Ok();
  }
  Status Seek(uint64_t offset) override {
    pos_ = static_cast<size_t>(offset);
    return Status::Ok();
  }
  Status Flush() override { return Status::Ok(); }
  Status Close() override { return Status::Ok(); }

 private:
  std::shared_ptr<std::vector<uint8_t>> data_;
  size_t pos_ = 0;
};

// Written at its own name, moved over the destination on Commit, deleted
// when dropped uncommitted.
class MemoryStaged final : public StagedFile {
 public:
  // Holds a reference to its FakePlatform, which must outlive it; inner writes the bytes at path_,
  // and only Commit touches destination_.
  MemoryStaged(FakePlatform& owner, std::string path, std::string destination,
               std::unique_ptr<WritableFile> inner)
      : owner_(owner),
        path_(std::move(path)),
        destination_(std::move(destination)),
        inner_(std::move(inner)) {}
  // Skips the clean-up when the test has marked the process killed, so the abandoned staged file
  // stays for the test to find; a failed removal is ignored.
  ~MemoryStaged() override {
    if (!committed_ && !owner_.killed) owner_.RemoveFile(path_).IgnoreError();
  }
  Status Write(const void* src, size_t n) override { return inner_->Write(src, n); }
  Status Seek(uint64_t offset) override { return inner_->Seek(offset); }
  Status Flush() override { return Status::Ok(); }
  // Closing commits, so Close moves the staged file over its destination.
  Status Close() override { return Commit(); }
  // Repeatable: after the first success it returns Ok without moving again. A failed move leaves
  // committed_ false, so a later Commit may retry and the destructor still deletes the staged
  // file.
  Status Commit() override {
    if (committed_) return Status::Ok();
    Status moved = owner_.MoveReplacing(path_, destination_);
    if (moved) {
      committed_ = true;
      owner_.commits.push_back(path_ + " -> " + destination_);
    }
    return moved;
  }

 private:
  FakePlatform& owner_;
  std::string path_;
  std::string destination_;
  std::unique_ptr<WritableFile> inner_;
  bool committed_ = false;
};

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  return Match(pattern, name);
}

// Starts with drive C: as the only root, then sets default special folders and creates the folders
// a typical run expects; AddFolder adds each one's missing parents.
FakePlatform::FakePlatform() {
  // Stored under "c:", the key that Key gives for both "C:" and "C:\\".
  nodes_["c:"] = Node{"C:", true, nullptr};
  special_folders[SpecialFolder::kLocalAppData] = "C:\\Users\\me\\AppData\\Local";
  special_folders[SpecialFolder::kRoamingAppData] = "C:\\Users\\me\\AppData\\Roaming";
  special_folders[SpecialFolder::kPrograms] = "C:\\Users\\me\\Start Menu\\Programs";
  special_folders[SpecialFolder::kDesktop] = "C:\\Users\\me\\Desktop";
  special_folders[SpecialFolder::kProgramFiles] = "C:\\Program Files (x86)";
  AddFolder("C:\\WINDOWS\\system32");
  AddFolder("C:\\WINDOWS\\Sysnative");
  AddFolder("C:\\Users\\me\\Temp");
  AddFolder("C:\\Users\\me\\Desktop");
  AddFolder("C:\\Downloads");
}

// Walks nodes_ in key order, then registry_ by root and lower-case key, then ini_. Each map is
// sorted, so two equal machines give equal text.
std::string FakePlatform::Dump() const {
  std::string out;
  for (const auto& [key, node] : nodes_) {
    out += (node.folder ? "folder " : "file ") + node.path;
    if (node.data) {
      // Sizes and FNV-1a hashes: equal files read equal, a difference shows.
      uint64_t hash = 14695981039346656037u;
      for (uint8_t b : *node.data) hash = (hash ^ b) * 1099511628211u;
      out += " (" + std::to_string(node.data->size()) + " bytes, " + std::to_string(hash) + ")";
    }
    out += '\n';
  }
  for (const auto& [key, values] : registry_) {
    for (const auto& [name, value] : values) {
      // A DWORD prints as its decimal number, a string as its text.
      out += std::string(key.first == RegistryRoot::kLocalMachine ? "HKLM\\" : "HKCU\\") +
             key.second + " " + name + " = " +
             (value.dword ? std::to_string(*value.dword) : value.text) + '\n';
    }
    // A stored key with no values still gets a "key" line, so an empty key made by AddRegistryKey
    // shows in the dump.
    if (values.empty()) {
      out += std::string(key.first == RegistryRoot::kLocalMachine ? "key HKLM\\" : "key HKCU\\") +
             key.second + '\n';
    }
  }
  for (const auto& [key, value] : ini_) out += "ini " + key + " = " + value + '\n';
  return out;
}

// Example: "C:\\Foo\\Bar\\\\" becomes "c:\\foo\\bar", and "C:\\" becomes "c:" because at least two
// characters are kept.
std::string FakePlatform::Key(std::string_view path) {
  std::string key = Lower(path);
  while (key.size() > 2 && key.back() == '\\') key.pop_back();
  return key;
}

std::string FakePlatform::Parent(const std::string& key) {
  const size_t slash = key.rfind('\\');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

const FakePlatform::Node* FakePlatform::Find(const std::string& path) const {
  auto it = nodes_.find(Key(path));
  return it == nodes_.end() ? nullptr : &it->second;
}

// Collects missing ancestors from the deepest up, stopping at an existing key or at the empty
// parent of the drive, then creates them top-down. Example: with only "c:" present,
// "C:\\Users\\me\\Temp" creates "C:\\Users", then "C:\\Users\\me", then "C:\\Users\\me\\Temp".
void FakePlatform::AddFolder(const std::string& path) {
  std::string key = Key(path);
  std::vector<std::string> chain;
  for (std::string k = key; !k.empty() && !nodes_.count(k); k = Parent(k)) {
    chain.push_back(k);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // Each level's stored spelling is the prefix of path as long as its key, so the caller's
    // letter case is kept at every level.
    nodes_[*it] = Node{path.substr(0, it->size()), true, nullptr};
  }
}

// Creates the parent folders, then replaces whatever node sits at the path, a folder included,
// with a file holding a new vector.
void FakePlatform::AddFile(const std::string& path, std::vector<uint8_t> bytes) {
  AddFolder(path.substr(0, path.rfind('\\')));
  nodes_[Key(path)] = Node{path, false, std::make_shared<std::vector<uint8_t>>(std::move(bytes))};
}

void FakePlatform::AddFile(const std::string& path, std::string_view text) {
  AddFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

bool FakePlatform::HasFile(const std::string& path) const {
  const Node* n = Find(path);
  return n && !n->folder;
}

bool FakePlatform::HasFolder(const std::string& path) const {
  const Node* n = Find(path);
  return n && n->folder;
}

std::vector<uint8_t> FakePlatform::FileBytes(const std::string& path) const {
  const Node* n = Find(path);
  return n && n->data ? *n->data : std::vector<uint8_t>{};
}

// Returns every descendant at any depth, not only direct children, as paths relative to the folder
// in lower-case key order. RemoveFolder relies on this to refuse a folder with anything inside.
std::vector<std::string> FakePlatform::List(const std::string& folder) const {
  const std::string prefix = Key(folder) + "\\";
  std::vector<std::string> out;
  for (const auto& [key, node] : nodes_) {
    if (key.starts_with(prefix)) out.push_back(node.path.substr(prefix.size()));
  }
  return out;
}

// A key exists when it is stored or when any stored key under the same root lies below it, so
// "Software" exists once "software\\x" is stored.
bool FakePlatform::HasRegistryKey(RegistryRoot root, const std::string& path) const {
  const std::string key = Lower(path);
  for (const auto& [k, values] : registry_) {
    if (k.first == root && (k.second == key || k.second.starts_with(key + "\\"))) return true;
  }
  return false;
}


// Refuses a missing source, a folder, an occupied target, or a target whose parent is not a
// folder; unlike MoveReplacing, it does not consult unwritable_folders.
Status FakePlatform::RenameFile(const std::string& from, const std::string& to) {
  const Node* n = Find(from);
  if (!n || n->folder || Find(to) || !HasFolder(Parent(Key(to)))) return Refused("rename", from);
  // The copy keeps the same shared vector, so writers opened before the rename still write into
  // the renamed file.
  Node moved = *n;
  moved.path = to;
  nodes_.erase(Key(from));
  nodes_[Key(to)] = moved;
  return Status::Ok();
}

// Only the last component is swapped. Example: with short_names["c:\\program files\\setup.exe"] =
// "SETUP~1.EXE", "C:\\Program Files\\setup.exe" gives "C:\\Program Files\\SETUP~1.EXE"; an
// existing path with no short name comes back unchanged.
std::optional<std::string> FakePlatform::ShortPathName(const std::string& path) {
  if (!Find(path)) return std::nullopt;
  auto alt = short_names.find(Key(path));
  if (alt == short_names.end()) return path;
  return path.substr(0, path.rfind('\\') + 1) + alt->second;
}

Status FakePlatform::SetCurrentFolder(const std::string& path) {
  if (!HasFolder(path)) return Refused("change to the folder", path);
  current_folder = path;
  return Status::Ok();
}

namespace {

// A file's text: UTF-16LE after its byte-order mark, else as it stands.
std::string IniText(const std::vector<uint8_t>& bytes) {
  // Without the FF FE mark, the bytes are taken as they are; with it, each UTF-16LE unit after the
  // mark is re-encoded as UTF-8.
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) {
    return std::string(bytes.begin(), bytes.end());
  }
  std::string text;
  // Reads two bytes per unit; a trailing odd byte is dropped.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    uint32_t c = bytes[i] | bytes[i + 1] << 8;
    // A high surrogate with two more bytes after it joins the next unit. Example: D83D then DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which then takes the four-byte branch.
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
      const uint32_t low = bytes[i + 2] | bytes[i + 3] << 8;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    // UTF-8 length by range: below 0x80 one byte, below 0x800 two, below 0x10000 three, otherwise
    // four; U+00E9 becomes C3 A9.
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | c >> 6);
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xE0 | c >> 12);
      text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | c >> 18);
      text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

}  // namespace

std::string FakePlatform::ReadIniString(const std::string& file, const std::string& section,
                                        const std::string& key) {
  return IniValue(file, section, key);
}

// A value written through WriteIniString wins over the file's bytes; otherwise the file is scanned
// line by line. Both paths cap the result at 255 characters, and a missing file, section or key
// gives an empty string.
std::string FakePlatform::IniValue(const std::string& file, const std::string& section,
                                   const std::string& key) const {
  if (auto it = ini_.find(Lower(file + "|" + section + "|" + key)); it != ini_.end()) {
    return it->second.substr(0, 255);
  }
  // A file written whole, as the system's profile functions would read it.
  const Node* n = Find(file);
  if (!n || n->folder || !n->data) return {};
  const std::string text = IniText(*n->data);
  std::string current;
  size_t at = 0;
  // Splits on "\n" and drops a trailing "\r", so both line ends work; a section header is a whole
  // line in brackets, compared lower-case.
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("[") && line.ends_with("]")) {
      current = Lower(line.substr(1, line.size() - 2));
    } else if (const size_t eq = line.find('='); eq != std::string::npos &&
                                                 current == Lower(section) &&
                                                 Lower(line.substr(0, eq)) == Lower(key)) {
      // The first matching line in the current section wins. The text before "=" is compared
      // lower-case but untrimmed, so it must equal the key apart from case.
      return line.substr(eq + 1, 255);
    }
  }
  return {};
}

// Makes the file exist, failing wherever CreateForWrite fails, but stores the value in ini_ rather
// than in the file's bytes, and IniValue reads it from there. An existing file's bytes are left
// alone.
Status FakePlatform::WriteIniString(const std::string& file, const std::string& section,
                                  const std::string& key, const std::string& value) {
  if (!HasFile(file)) {
    StatusOr<std::unique_ptr<WritableFile>> created = CreateForWrite(file, false);
    if (!created) return created.status();
    created.value()->Write("[", 1).IgnoreError();
  }
  ini_[Lower(file + "|" + section + "|" + key)] = value;
  return Status::Ok();
}

// Takes the first component below path from every deeper stored key; the set removes duplicates
// and sorts. Example: stored keys "software\\a" and "software\\a\\b" both give "a" for "Software".
std::vector<std::string> FakePlatform::RegistrySubkeys(RegistryRoot root,
                                                       const std::string& path) const {
  const std::string prefix = Lower(path) + "\\";
  std::set<std::string> names;
  for (const auto& [k, values] : registry_) {
    if (k.first != root || !k.second.starts_with(prefix)) continue;
    const std::string rest = k.second.substr(prefix.size());
    names.insert(rest.substr(0, rest.find('\\')));
  }
  return {names.begin(), names.end()};
}

// Refused when the key is in undeletable_keys, does not exist, or still has subkeys; its values go
// with it. A key that exists only as the parent of others always has subkeys, so it is refused.
Status FakePlatform::DeleteRegistryKey(RegistryRoot root, const std::string& path) {
  const std::string key = Lower(path);
  if (undeletable_keys.count(key) || !HasRegistryKey(root, path))
    return Refused("delete the key", path);
  if (!RegistrySubkeys(root, path).empty()) return Refused("delete the key", path);
  registry_.erase({root, key});
  return Status::Ok();
}

StatusOr<ProgramEnd> FakePlatform::RunPrivateProgram(std::span<const uint8_t> program,
                                                     const std::string& arguments,
                                                     uint32_t max_wait_ms) {
  // Recorded before the start check, so a refused start still appears in programs_run.
  programs_run.push_back(
      {arguments, std::vector<uint8_t>(program.begin(), program.end()), max_wait_ms});
  if (!process_starts) return Refused("start", "the private program");
  // on_run runs synchronously, so its changes to the fake are in place before the caller sees
  // program_end.
  if (on_run) on_run(arguments);
  return program_end;
}

// Unlike RenameFile, this accepts an existing file at the target, which the moved node replaces. A
// folder at the target, a missing source or a missing parent is refused.
Status FakePlatform::MoveReplacing(const std::string& from, const std::string& to) {
  const Node* n = Find(from);
  const Node* there = Find(to);
  if (!n || n->folder || (there && there->folder) || !HasFolder(Parent(Key(to)))) {
    return Refused("replace", to);
  }
  if (unwritable_folders.count(Parent(Key(to)))) return Refused("replace", to);
  Node moved = *n;
  moved.path = to;
  nodes_.erase(Key(from));
  nodes_[Key(to)] = moved;
  return Status::Ok();
}

StatusOr<std::unique_ptr<StagedFile>> FakePlatform::CreateStagedFile(
    const std::string& destination, const std::string& staged_path) {
  // With create_new set, an existing file at the staged path is a failure rather than being
  // truncated.
  StatusOr<std::unique_ptr<WritableFile>> inner = CreateForWrite(staged_path, /*create_new=*/true);
  if (!inner) return inner.status();
  return std::unique_ptr<StagedFile>(
      std::make_unique<MemoryStaged>(*this, staged_path, destination, std::move(inner).value()));
}

// Counts up per instance and zero-pads to 16 digits: the third call gives "0000000000000003", so a
// fresh fake repeats the same sequence.
std::string FakePlatform::RandomName() {
  std::string digits = std::to_string(++staged_count_);
  return std::string(16 - digits.size(), '0') + digits;
}

// Compares vector identity, not content: only names joined by LinkFile, or a node carried over by
// a rename, match. Two files with equal bytes added separately do not match, and folders, which
// hold no vector, never do.
bool FakePlatform::SameFile(const std::string& a, const std::string& b) {
  const Node* first = Find(a);
  const Node* second = Find(b);
  return first && second && first->data && first->data == second->data;
}

// Refused when hard_links is false, when the source is missing or a folder, when the new name
// exists, or when its parent is missing or unwritable.
Status FakePlatform::LinkFile(const std::string& existing, const std::string& new_path) {
  const Node* n = Find(existing);
  if (!hard_links || !n || n->folder || Find(new_path) || !HasFolder(Parent(Key(new_path))) ||
      unwritable_folders.count(Parent(Key(new_path)))) {
    return Refused("link", new_path);
  }
  // The new node shares the source's vector, so writing through either name changes both, until
  // CreateForWrite gives one of the names a fresh vector.
  Node second = *n;
  second.path = new_path;
  nodes_[Key(new_path)] = second;
  return Status::Ok();
}

// A missing file is created through CreateForWrite; an existing one gets a writer on its shared
// vector, placed at the current end so that writes append.
StatusOr<std::unique_ptr<WritableFile>> FakePlatform::OpenForAppend(const std::string& path) {
  const Node* n = Find(path);
  if (!n) return CreateForWrite(path, /*create_new=*/true);
  if (n->folder) return Refused("open", path);
  auto writable = std::make_unique<MemoryWritable>(n->data);
  writable->Seek(n->data->size()).IgnoreError();
  return std::unique_ptr<WritableFile>(std::move(writable));
}

// Only existing paths count, so a listed reparse point whose node was deleted reads as none.
bool FakePlatform::IsReparsePoint(const std::string& path) {
  return Find(path) && reparse_points.count(Key(path)) != 0;
}

// Canonicalizes first, then follows the first entry of symbolic_links, in key order, that is the
// path or one of its ancestors. Example: with symbolic_links["c:\\data"] = "D:\\real", an existing
// "C:\\Data\\x.txt" becomes "D:\\real\\x.txt".
std::optional<std::string> FakePlatform::FinalPath(const std::string& path) {
  if (!Find(path)) return std::nullopt;
  std::optional<std::string> canonical = CanonicalPath(path);
  if (!canonical) return std::nullopt;
  const std::string key = Key(*canonical);
  for (const auto& [link, target] : symbolic_links) {
    // The remainder is cut from the canonical path at the link key's length, so it keeps the
    // canonical letter case.
    if (key == link || key.starts_with(link + "\\")) return target + canonical->substr(link.size());
  }
  return canonical;
}

// Matches a protected folder itself or anything below it, against the lower-case entries.
bool FakePlatform::UserMayWrite(const std::string& path) {
  const std::string key = Key(path);
  for (const std::string& folder : user_protected_folders) {
    if (key == folder || key.starts_with(folder + "\\")) return false;
  }
  return true;
}

// Works on text: the path must start with a drive letter, colon and backslash. Empty parts and "."
// are dropped, and ".." removes the last part but stops at the drive. Example:
// "C:\\a\\.\\..\\..\\Users\\\\me" gives "C:\\Users\\me", and "C:\\.." gives "C:\\".
std::optional<std::string> FakePlatform::CanonicalPath(const std::string& path) {
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return std::nullopt;
  std::vector<std::string> parts;
  size_t i = 3;
  while (i <= path.size()) {
    const size_t next = std::min(path.find('\\', i), path.size());
    std::string part = path.substr(i, next - i);
    i = next + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out = path.substr(0, 2);
  for (const std::string& part : parts) {
    // A short name of an existing entry reads as its long name.
    std::string name = part;
    const std::string parent_key = Key(out);
    // Checks each component against short names whose entries sit directly in the folder built so
    // far; a match on an existing node replaces the component with that node's stored long name.
    for (const auto& [key, short_name] : short_names) {
      if (Parent(key) == parent_key && Lower(short_name) == Lower(part)) {
        if (const Node* n = Find(key)) name = n->path.substr(n->path.rfind('\\') + 1);
      }
    }
    out += "\\" + name;
  }
  if (parts.empty()) out += "\\";
  return out;
}

Status FakePlatform::ShellOpen(const std::string& program, const std::string& parameters) {
  shell_opened.emplace_back(program, parameters);
  return Status::Ok();
}

// The parts are not in parameter order: the working folder comes before the description.
StatusOr<std::vector<uint8_t>> FakePlatform::ShellLinkBytes(const std::string& target,
                                                            const std::string& arguments,
                                                            const std::string& description,
                                                            const std::string& working_folder) {
  const std::string content =
      target + "|" + arguments + "|" + working_folder + "|" + description;
  return std::vector<uint8_t>(content.begin(), content.end());
}

void FakePlatform::SetRegistry(RegistryRoot root, const std::string& subkey,
                               const std::string& name, const std::string& value) {
  // Subkey and value name are lower-cased; setting a string replaces a DWORD of the same name.
  registry_[{root, Lower(subkey)}][Lower(name)] = StoredValue{value, std::nullopt};
}

void FakePlatform::AddRegistryKey(RegistryRoot root, const std::string& subkey) {
  // operator[] stores an empty value map, so the key exists and shows in Dump.
  registry_[{root, Lower(subkey)}];
}

// Returns nullopt for a DWORD value, so this reader never sees a number as text.
std::optional<std::string> FakePlatform::Registry(RegistryRoot root, const std::string& subkey,
                                                  const std::string& name) const {
  auto key = registry_.find({root, Lower(subkey)});
  if (key == registry_.end()) return std::nullopt;
  auto value = key->second.find(Lower(name));
  if (value == key->second.end() || value->second.dword) return std::nullopt;
  return value->second.text;
}

// A string value has no dword, so it reads as nullopt here.
std::optional<uint32_t> FakePlatform::RegistryDword(RegistryRoot root, const std::string& subkey,
                                                    const std::string& name) const {
  auto key = registry_.find({root, Lower(subkey)});
  if (key == registry_.end()) return std::nullopt;
  auto value = key->second.find(Lower(name));
  if (value == key->second.end()) return std::nullopt;
  return value->second.dword;
}

std::vector<std::string> FakePlatform::RegistryValueNames(RegistryRoot root,
                                                          const std::string& subkey) const {
  std::vector<std::string> names;
  auto key = registry_.find({root, Lower(subkey)});
  if (key == registry_.end()) return names;
  for (const auto& [name, value] : key->second) names.push_back(name);
  return names;
}

// Replaces a string value of the same name and creates the key if it is missing.
Status FakePlatform::WriteRegistryDword(RegistryRoot root, const std::string& subkey,
                                      const std::string& name, uint32_t value) {
  registry_[{root, Lower(subkey)}][Lower(name)] = StoredValue{{}, value};
  return Status::Ok();
}

// Refused when the key is missing or when erase removed nothing.
Status FakePlatform::DeleteRegistryValue(RegistryRoot root, const std::string& subkey,
                                       const std::string& name) {
  auto key = registry_.find({root, Lower(subkey)});
  if (key == registry_.end() || key->second.erase(Lower(name)) != 1) {
    return Refused("delete", subkey + "\\" + name);
  }
  return Status::Ok();
}

// True only for a stored key that has no values and no subkeys.
bool FakePlatform::RegistryKeyIsEmpty(RegistryRoot root, const std::string& path) {
  auto key = registry_.find({root, Lower(path)});
  if (key == registry_.end()) {
    // A key that exists only as the parent of others is not empty.
    return false;
  }
  return key->second.empty() && RegistrySubkeys(root, path).empty();
}

std::optional<std::string> FakePlatform::ReadRegistryString(RegistryRoot root,
                                                            const std::string& subkey,
                                                            const std::string& name) {
  std::optional<std::string> value = Registry(root, subkey, name);
  // Strings longer than kMaxPathChars read as missing; the rest is cut at the first NUL, so "abc"
  // NUL "def" gives "abc", and a string without a NUL is kept whole.
  if (!value || value->size() > kMaxPathChars) return std::nullopt;
  return value->substr(0, value->find('\0'));
}

RegistryValue FakePlatform::ReadRegistryValue(RegistryRoot root, const std::string& subkey,
                                              const std::string& name) {
  // A DWORD is tried first. A missing value or a string over kMaxRegistryTextChars gives a default
  // RegistryValue.
  if (std::optional<uint32_t> number = RegistryDword(root, subkey, name)) {
    return RegistryValue::Number(*number);
  }
  std::optional<std::string> text = Registry(root, subkey, name);
  if (!text || text->size() > kMaxRegistryTextChars) return {};
  return RegistryValue::Text(text->substr(0, text->find('\0')));
}

bool FakePlatform::RegistryValueExists(RegistryRoot root, const std::string& subkey,
                                       const std::string& name) {
  const std::vector<std::string> names = RegistryValueNames(root, subkey);
  return std::find(names.begin(), names.end(), Lower(name)) != names.end();
}

Status FakePlatform::WriteRegistryString(RegistryRoot root, const std::string& subkey,
                                       const std::string& name, const std::string& text) {
  SetRegistry(root, subkey, name, text);
  return Status::Ok();
}

std::optional<Platform::PathKind> FakePlatform::QueryPath(const std::string& path) {
  if (path.size() > kMaxPathChars) return std::nullopt;
  const Node* n = Find(path);
  if (!n) return std::nullopt;
  return n->folder ? PathKind::kFolder : PathKind::kFile;
}

// Splits at the last backslash. No backslash, a missing or non-folder parent, or an empty name
// gives no entries.
std::vector<FindEntry> FakePlatform::FindFiles(const std::string& pattern) {
  if (pattern.size() > kMaxPathChars) return {};
  const size_t slash = pattern.rfind('\\');
  if (slash == std::string::npos) return {};
  const std::string folder = Key(pattern.substr(0, slash));
  const std::string name = pattern.substr(slash + 1);
  const Node* parent = Find(folder);
  if (!parent || !parent->folder || name.empty()) return {};
  std::vector<FindEntry> out;
  // Without "*" or "?", the name is looked up directly and yields at most one entry, shown with
  // its stored spelling.
  if (name.find_first_of("*?") == std::string::npos) {
    if (const Node* n = Find(folder + "\\" + name)) {
      auto alt = short_names.find(Key(folder + "\\" + name));
      out.push_back({n->path.substr(n->path.rfind('\\') + 1), n->folder,
                     alt == short_names.end() ? std::string() : alt->second});
    }
    return out;
  }
  const std::string prefix = folder + "\\";
  for (const auto& [key, node] : nodes_) {
    // Keeps direct children only, since a key with another backslash past the prefix lies deeper;
    // the pattern is matched against the stored spelling.
    if (!key.starts_with(prefix) || key.find('\\', prefix.size()) != std::string::npos) continue;
    const std::string shown = node.path.substr(node.path.rfind('\\') + 1);
    if (WildcardMatch(name, shown)) {
      auto alt = short_names.find(key);
      out.push_back({shown, node.folder, alt == short_names.end() ? std::string() : alt->second});
    }
  }
  return out;
}

// Creates one level only: the parent must already be a folder and writable, and an existing node
// of either kind is refused.
Status FakePlatform::MakeFolder(const std::string& path) {
  if (path.size() > kMaxPathChars) return Refused("create the folder", path);
  const std::string key = Key(path);
  const Node* parent = Find(Parent(key));
  if (nodes_.count(key) || !parent || !parent->folder) return Refused("create the folder", path);
  if (unwritable_folders.count(Parent(key))) return Refused("create the folder", path);
  nodes_[key] = Node{path, true, nullptr};
  return Status::Ok();
}

// Refuses a missing path, a file, or a folder that List shows anything inside.
Status FakePlatform::RemoveFolder(const std::string& path) {
  const std::string key = Key(path);
  const Node* n = Find(key);
  if (!n || !n->folder || !List(path).empty()) return Refused("remove the folder", path);
  nodes_.erase(key);
  return Status::Ok();
}

// Erases only the node; writers and linked names keep the vector, so their later writes still land
// there.
Status FakePlatform::RemoveFile(const std::string& path) {
  const Node* n = Find(path);
  if (!n || n->folder) return Refused("delete", path);
  nodes_.erase(Key(path));
  return Status::Ok();
}

// Only checks that the path exists; the fake keeps no attributes.
Status FakePlatform::SetNormalAttributes(const std::string& path) {
  return Find(path) ? Status::Ok() : Refused("clear the attributes of", path);
}

// The share flag is ignored, and the reader gets a copy of the bytes made at open time.
StatusOr<std::unique_ptr<ReadableFile>> FakePlatform::OpenForRead(const std::string& path, bool) {
  const Node* n = Find(path);
  if (path.size() > kMaxPathChars || !n || n->folder) return Refused("open", path);
  return std::unique_ptr<ReadableFile>(std::make_unique<MemoryReadable>(*n->data));
}

// Refused over kMaxPathChars, when the parent is missing, not a folder or unwritable, when a
// folder sits at the path, or when create_new is set and the path exists.
StatusOr<std::unique_ptr<WritableFile>> FakePlatform::CreateForWrite(const std::string& path,
                                                                     bool create_new) {
  if (path.size() > kMaxPathChars) return Refused("create", path);
  const std::string key = Key(path);
  const Node* parent = Find(Parent(key));
  if (!parent || !parent->folder || unwritable_folders.count(Parent(key))) {
    return Refused("create", path);
  }
  if (const Node* n = Find(key); n && (n->folder || create_new)) return Refused("create", path);
  // A new vector replaces an existing file's bytes, so earlier writers and hard-linked names keep
  // the old vector and stop sharing with this path.
  auto data = std::make_shared<std::vector<uint8_t>>();
  nodes_[key] = Node{path, false, data};
  return std::unique_ptr<WritableFile>(std::make_unique<MemoryWritable>(data));
}

// Only entries in special_folders resolve, so erasing one makes that folder missing.
std::optional<std::string> FakePlatform::SpecialFolderPath(SpecialFolder folder) {
  auto it = special_folders.find(folder);
  if (it == special_folders.end()) return std::nullopt;
  return it->second;
}

}  // namespace lumiset::testing
