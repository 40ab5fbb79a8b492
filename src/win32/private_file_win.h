#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/status.h"
#include "win32/scoped_handle_win.h"

namespace lumiset {

// True when this process runs with an administrator's full rights (before
// Vista, every process of an administrator did).
bool ProcessIsElevated();

// A folder of this run's own: created new under an unguessable name and,
// in an elevated run, with a security descriptor that lets only the system
// and the administrators in. Windows loads a library that is not one of its
// known ones from a program's own folder first, so a program started
// elevated must sit where no user can put a library beside it: the
// system's temporary folder lets every user create files, this folder
// inside it does not. An unelevated run uses the user's own temporary
// folder, whose programs run with no more than the user's rights anyway.
// Destroying it removes the folder; one still in use (a program started
// from it still runs) goes at the next restart.
class PrivateFolder {
 public:
  PrivateFolder() = default;
  ~PrivateFolder();
  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&&) = delete;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  static StatusOr<PrivateFolder> Create();
  // With a trailing backslash.
  const std::wstring& path() const { return path_; }
  // The folder's own name: "lumiset-" and its random part.
  const std::wstring& name() const { return name_; }

 private:
  std::wstring path_;
  std::wstring name_;
};

// A program written into a private folder, held until it has run: once
// written, the file is held open so that nobody can write, rename or
// delete it, and its bytes are read back through that handle, so what runs
// is what was written. Closing the hold deletes the file (when no process
// still runs it), then the folder goes.
struct HeldProgram {
  PrivateFolder folder;  // declared first: it outlives the hold
  ScopedFile hold;
  std::wstring path;
};

// Stages `program` as described; `inheritable` makes the hold a handle a
// started process inherits (the file then goes when that process ends).
StatusOr<HeldProgram> StagePrivateProgram(std::span<const uint8_t> program, bool inheritable);

// 16 random hexadecimal digits from the system's generator: the part of a
// name nobody can guess.
std::wstring RandomNamePart();

// Whether the file behind `file` holds exactly `expected`.
bool FileHoldsExactly(HANDLE file, std::span<const uint8_t> expected);

}  // namespace lumiset
