/*
 * Implements the Windows side of the installer's Platform interface: registry access, file and
 * folder work, shell folders, program launch, shell links and message boxes. Each method turns
 * UTF-8 text into UTF-16 for the system and turns failures into Status values that carry an
 * action, a path and the system code read at the failing call. Paths are checked against the
 * system's length limit before most calls. Opened files come back as ReadableFile, WritableFile or
 * StagedFile objects that own their handles. A staged file is written under a temporary name, then
 * renamed over its destination through its own handle and a held folder handle on Close or Commit,
 * or deleted when dropped uncommitted.
 */
#include "win32/platform_win.h"

#include <objidl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "win32/private_file_win.h"
#include "win32/scoped_handle_win.h"
#include "win32/text_win.h"

namespace lumiset {
namespace {

constexpr DWORD kPathBuffer = MAX_PATH;  // 260: 259 characters and the zero
// A folder with more matches than this is not one the installer made; the
// cap keeps a flooded folder from exhausting memory.
constexpr size_t kMaxFindEntries = 100000;
// WriteFile and ReadFile take 32-bit counts; stay well inside them.
constexpr size_t kIoPiece = 1u << 20;

// Why `what` failed on `path`. The default code is taken at the failing
// call, before anything else can change the thread's error code.
Status Fail(const char* what, const std::string& path, DWORD code = GetLastError()) {
  // Failures in this file are built here or directly with Status::Failure, so each carries an
  // action phrase, a path (blank only from RenameRelative) and a system code.
  return Status::Failure(what, path, code);
}

// Counts UTF-16 units, not UTF-8 bytes, because the limit applies to the wide path the system
// receives; 200 accented letters are 400 UTF-8 bytes but only 200 units, and pass.
bool TooLong(const std::string& path) { return Utf16Length(path) > kMaxPathChars; }

// Ok when `path` fits the system's limit.
Status CheckLength(const std::string& path) {
  if (!TooLong(path)) return Status::Ok();
  // An over-long path is reported with a real system code, so callers handle it like any other
  // failed call, and no handle is ever opened for it.
  return Fail("use a path longer than 259 characters:", path, ERROR_FILENAME_EXCED_RANGE);
}

// Ok for a call that succeeded, else why it failed.
Status Check(BOOL succeeded, const char* what, const std::string& path) {
  // GetLastError is read only when the call failed, through Fail's default argument, before
  // anything else can run on this thread.
  return succeeded ? Status::Ok() : Fail(what, path);
}

// Short on purpose: nearly every system call below takes a converted path.
std::wstring W(const std::string& text) { return Utf8ToWide(text); }

// Any value other than kLocalMachine means the current user's hive, both in messages here and in
// the handle chosen by RootKey.
std::string RootName(RegistryRoot root) {
  return root == RegistryRoot::kLocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// Must map roots the same way as RootName, so a failure names the hive that was actually used.
HKEY RootKey(RegistryRoot root) {
  return root == RegistryRoot::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}


// ReadAt moves the handle's shared file pointer before each read, so one object serves one reader
// at a time.
class Win32ReadableFile final : public ReadableFile {
 public:
  Win32ReadableFile(ScopedFile file, std::string path)
      : file_(std::move(file)), path_(std::move(path)) {}
  uint64_t Size() override {
    LARGE_INTEGER size{};
    // A failed size query reads as 0, the same as an empty file.
    return GetFileSizeEx(file_.get(), &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
  }
  // Either all n bytes are read or a failure is returned; a short read never comes back as
  // success.
  Status ReadAt(uint64_t offset, void* dst, size_t n) override {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file_.get(), at, nullptr, FILE_BEGIN)) return Fail("read", path_);
    auto* out = static_cast<uint8_t*>(dst);
    while (n != 0) {
      DWORD got = 0;
      // Reads at most kIoPiece bytes per call: a 2.5 MiB request becomes reads of 1 MiB, 1 MiB and
      // 0.5 MiB, each advancing `out` and lowering `n` by what was actually read.
      const DWORD want = static_cast<DWORD>(std::min(n, kIoPiece));
      if (!ReadFile(file_.get(), out, want, &got, nullptr)) return Fail("read", path_);
      // A read that returns nothing before `n` reaches zero means the file ended early; reporting
      // ERROR_HANDLE_EOF keeps it from looping forever.
      if (got == 0) return Fail("read", path_, ERROR_HANDLE_EOF);
      out += got;
      n -= got;
    }
    return Status::Ok();
  }

 private:
  ScopedFile file_;
  std::string path_;
};

// Writes all of n bytes, in pieces the system takes.
Status WriteAll(HANDLE file, const std::string& path, const void* src, size_t n) {
  // Same piecewise loop as ReadAt, for writes.
  const auto* in = static_cast<const uint8_t*>(src);
  while (n != 0) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min(n, kIoPiece));
    if (!WriteFile(file, in, want, &put, nullptr)) return Fail("write", path);
    // The system wrote fewer bytes than asked without failing; this is reported as a full disk so
    // the caller stops instead of retrying.
    if (put != want) return Fail("write", path, ERROR_DISK_FULL);
    in += put;
    n -= put;
  }
  return Status::Ok();
}

// Failures are labelled as a write because only writable and staged files seek.
Status SeekTo(HANDLE file, const std::string& path, uint64_t offset) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(offset);
  return Check(SetFilePointerEx(file, at, nullptr, FILE_BEGIN), "write", path);
}

// Owns one handle; members are protected so other file types can build on the same handle and
// path.
class Win32WritableFile : public WritableFile {
 public:
  Win32WritableFile(ScopedFile file, std::string path)
      : file_(std::move(file)), path_(std::move(path)) {}
  Status Write(const void* src, size_t n) override { return WriteAll(file_.get(), path_, src, n); }
  Status Seek(uint64_t offset) override { return SeekTo(file_.get(), path_, offset); }
  Status Flush() override {
    return Check(FlushFileBuffers(file_.get()), "write through", path_);
  }
  Status Close() override {
    // Close hands the handle out of the ScopedFile before closing, so a second Close finds nothing
    // and reports ERROR_INVALID_HANDLE instead of closing a handle twice.
    if (!file_) return Fail("close", path_, ERROR_INVALID_HANDLE);
    return Check(CloseHandle(file_.Release()), "close", path_);
  }

 protected:
  ScopedFile file_;
  std::string path_;
};

// Renames an open file to a name relative to a folder handle. Through the
// native call: the documented one turns a relative name into a full path
// first on some systems, and fails it on others.
Status RenameRelative(HANDLE file, FILE_RENAME_INFO& rename, size_t size) {
  // Matches the layout of the status block the native call fills; nothing here reads it, it only
  // needs room.
  struct IoStatus {
    void* status_or_pointer;
    ULONG_PTR information;
  };
  using SetInformationFile = LONG(WINAPI*)(HANDLE, IoStatus*, void*, ULONG, int);
  // Looked up once, on the first rename, and kept for the life of the process.
  static const auto set_information = reinterpret_cast<SetInformationFile>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetInformationFile")));
  constexpr int kFileRenameInformation = 10;
  // The blank path is filled in by Commit, which reports the destination instead.
  if (!set_information) return Status::Failure("rename", "", ERROR_PROC_NOT_FOUND);
  IoStatus io{};
  const LONG status = set_information(file, &io, &rename, static_cast<ULONG>(size),
                                      kFileRenameInformation);
  // Native status codes are negative for errors; zero and positive values count as success.
  if (status >= 0) return Status::Ok();
  using StatusToError = ULONG(WINAPI*)(LONG);
  static const auto to_error = reinterpret_cast<StatusToError>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlNtStatusToDosError")));
  // Converted to a Win32 error code so it reads like every other failure; ERROR_ACCESS_DENIED is
  // reported when the converter cannot be found.
  return Status::Failure("rename", "", to_error ? to_error(status) : ERROR_ACCESS_DENIED);
}

// Renames through its own handle, so that what takes the destination's
// place is exactly the file written: nobody can slip another file in
// between a close and a rename by name. The rename is relative to a handle
// of the destination's folder, taken before the file was made: a folder
// swapped meanwhile for a link to another one cannot redirect it.
class Win32StagedFile final : public StagedFile {
 public:
  // Takes ownership of both handles. `path_` is the temporary name being written; `destination_`
  // is the full final path, whose last part becomes the new name within `folder_`.
  Win32StagedFile(ScopedFile file, ScopedFile folder, std::string path, std::string destination)
      : file_(std::move(file)),
        folder_(std::move(folder)),
        path_(std::move(path)),
        destination_(std::move(destination)) {}
  // A handle still held means the file was never committed. It is marked delete-on-close so the
  // system removes it when `file_` closes. If marking fails, the handle is closed first and the
  // file deleted by name, because it was created with no sharing and cannot be deleted while open.
  ~Win32StagedFile() override {
    if (!file_) return;
    FILE_DISPOSITION_INFO dispose{TRUE};
    if (!SetFileInformationByHandle(file_.get(), FileDispositionInfo, &dispose, sizeof dispose)) {
      file_.Reset();
      DeleteFileW(W(path_).c_str());
    }
  }
  Status Write(const void* src, size_t n) override { return WriteAll(file_.get(), path_, src, n); }
  Status Seek(uint64_t offset) override { return SeekTo(file_.get(), path_, offset); }
  Status Flush() override { return Check(FlushFileBuffers(file_.get()), "write through", path_); }
  // For a staged file, closing commits, so code that only sees a WritableFile and closes it
  // replaces the destination.
  Status Close() override { return Commit(); }
  // Lets CreateStagedFile check where the new file really landed before handing it out.
  HANDLE handle() const { return file_.get(); }
  Status Commit() override {
    if (!file_) return Fail("replace", destination_, ERROR_INVALID_HANDLE);
    // Flushed before the rename, so the destination is never replaced by a file whose data is
    // still only in the cache.
    if (!FlushFileBuffers(file_.get())) return Fail("write through", path_);
    // Only the last part of the destination is used, because the rename is relative to `folder_`:
    // "C:\App\tool.exe" gives "tool.exe". With no backslash, rfind returns npos and npos + 1 wraps
    // to 0, so the whole string is taken.
    const std::wstring name = W(destination_.substr(destination_.rfind('\\') + 1));
    // FILE_RENAME_INFO ends in a flexible name array.
    std::vector<uint8_t> buffer(sizeof(FILE_RENAME_INFO) + (name.size() + 1) * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    // Lets the rename take an existing destination's place in one step, with no moment when
    // neither file exists.
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = folder_.get();
    // The length is in bytes and leaves out the zero written after the name: "tool.exe" is 8
    // units, so 16 bytes.
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), rename->FileName);
    rename->FileName[name.size()] = L'\0';
    // The whole buffer's size is passed, because the structure's length includes the name that
    // follows it.
    if (Status renamed = RenameRelative(file_.get(), *rename, buffer.size()); !renamed) {
      return Fail("replace", destination_, renamed.system_code());
    }
    // Closing the handle after the rename tells the destructor there is nothing left to delete; a
    // second Commit then fails with ERROR_INVALID_HANDLE.
    file_.Reset();
    return Status::Ok();
  }

 private:
  ScopedFile file_;
  ScopedFile folder_;
  std::string path_;
  std::string destination_;
};

// Where an open handle leads, without the "\\?\" prefix the system gives it.
std::optional<std::string> FinalPathOf(HANDLE file) {
  // The 16 extra units leave room for the "\\?\UNC\" prefix the system puts in front of a path
  // that otherwise fits.
  wchar_t buffer[kPathBuffer + 16] = {};
  const DWORD n = GetFinalPathNameByHandleW(file, buffer, kPathBuffer + 16, FILE_NAME_NORMALIZED);
  // On success the count excludes the zero. When the buffer is too small the call returns the size
  // it needs, so any count at or above the capacity means no path.
  if (n == 0 || n >= kPathBuffer + 16) return std::nullopt;
  std::wstring path(buffer, n);
  // "\\?\UNC\server\share\x" drops its first seven characters to "\server\share\x", and the added
  // backslash makes it "\\server\share\x".
  if (path.starts_with(L"\\\\?\\UNC\\")) {
    path = L"\\" + path.substr(7);
  } else if (path.starts_with(L"\\\\?\\")) {
    // "\\?\C:\App" loses its four-character prefix and becomes "C:\App".
    path = path.substr(4);
  }
  return WideToUtf8(path);
}

// The token of the user who started this elevated run, as it is without
// the elevation (the limited half of a split token); null when this run
// has no more rights than its user (not elevated, no split token). Asked
// once: a process's tokens do not change.
HANDLE UnelevatedToken() {
  // The lambda runs once, on the first call; later calls return the same handle.
  static const HANDLE token = [] {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return HANDLE{nullptr};
    const ScopedKernelHandle own(raw);
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    // Only a fully elevated run has a linked limited token; the default and limited types both
    // give null.
    if (!GetTokenInformation(own.get(), TokenElevationType, &type, sizeof type, &size) ||
        type != TokenElevationTypeFull) {
      return HANDLE{nullptr};
    }
    TOKEN_LINKED_TOKEN linked{};
    if (!GetTokenInformation(own.get(), TokenLinkedToken, &linked, sizeof linked, &size)) {
      return HANDLE{nullptr};
    }
    // The linked token is never closed; it stays open for the life of the process so the static
    // can keep returning it.
    return linked.LinkedToken;
  }();
  return token;
}

// Whether `token` is granted `access` to an existing file or folder; false
// when its security cannot be read.
bool UserHasAccess(HANDLE token, const std::string& path, DWORD access) {
  // Owner, group and DACL are what AccessCheck needs to decide. The label is asked for as well, so
  // the file's integrity level takes part in the check.
  constexpr SECURITY_INFORMATION kParts = OWNER_SECURITY_INFORMATION |
                                          GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                          LABEL_SECURITY_INFORMATION;
  const std::wstring wide = W(path);
  DWORD size = 0;
  // This first call passes no buffer and only reports the size needed; it is expected to fail.
  GetFileSecurityW(wide.c_str(), kParts, nullptr, 0, &size);
  constexpr DWORD kMaxDescriptor = 64u << 10;
  // A size of zero means the security could not be read. Descriptors larger than 64 KiB are
  // treated the same way.
  if (size == 0 || size > kMaxDescriptor) return false;
  std::vector<uint8_t> descriptor(size);
  if (!GetFileSecurityW(wide.c_str(), kParts, descriptor.data(), size, &size)) return false;
  // Maps generic rights in the file's entries onto file rights, so an entry granting GENERIC_WRITE
  // counts toward FILE_ADD_FILE.
  GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                          FILE_ALL_ACCESS};
  PRIVILEGE_SET privileges{};
  DWORD privileges_size = sizeof privileges;
  DWORD granted = 0;
  BOOL allowed = FALSE;
  // Both the call and its verdict must succeed; a call that fails for this token counts as no
  // access.
  return AccessCheck(descriptor.data(), token, access, &mapping, &privileges, &privileges_size,
                     &granted, &allowed) &&
         allowed;
}

// The shell link's class and the two interfaces used, spelled here: the
// toolchain's GUID library holds them in one section with every other
// GUID of Windows, some 40 KB of them.
constexpr GUID kShellLinkClass = {
    0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kShellLinkInterface = {
    0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kPersistStreamInterface = {
    0x00000109, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Maps each SpecialFolder onto the shell's folder id.
int CsidlOf(SpecialFolder folder) {
  switch (folder) {
    case SpecialFolder::kLocalAppData: return CSIDL_LOCAL_APPDATA;
    case SpecialFolder::kRoamingAppData: return CSIDL_APPDATA;
    case SpecialFolder::kPrograms: return CSIDL_PROGRAMS;
    case SpecialFolder::kDesktop: return CSIDL_DESKTOPDIRECTORY;
    case SpecialFolder::kProgramFiles: return CSIDL_PROGRAM_FILES;
    case SpecialFolder::kCommonPrograms: return CSIDL_COMMON_PROGRAMS;
    case SpecialFolder::kCommonDesktop: return CSIDL_COMMON_DESKTOPDIRECTORY;
  }
  // Reached only for a value outside the enumeration; it falls back to the user's desktop.
  return CSIDL_DESKTOPDIRECTORY;
}

// A string of at most `capacity` UTF-16 units from a call that fills a
// buffer and returns the count (0 on failure, `capacity` or more when cut).
template <typename Call>
std::string FilledBuffer(DWORD capacity, Call call) {
  // One element longer than the capacity passed and filled with zeros, so the text stays
  // terminated even when a call fills all `capacity` units.
  std::vector<wchar_t> buffer(capacity + 1, L'\0');
  const DWORD n = call(buffer.data(), capacity);
  // Covers both ways a call reports a cut result: GetTempPathW returns the size it needs, and
  // GetModuleFileNameW returns the capacity itself. Both give an empty string, which callers read
  // as no path.
  if (n == 0 || n >= capacity) return {};
  return WideToUtf8(std::wstring_view(buffer.data(), n));
}

}  // namespace

// Gives nullopt when the key or value cannot be read, or the text is over the path limit.
std::optional<std::string> Win32Platform::ReadRegistryString(RegistryRoot root,
                                                             const std::string& subkey,
                                                             const std::string& name) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(RootKey(root), W(subkey).c_str(), 0, KEY_QUERY_VALUE, &raw) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  ScopedRegKey key(raw);
  // Room for 259 characters with or without a stored zero: this installer
  // stores none, but other writers (and Wine) do.
  wchar_t buffer[kPathBuffer + 1] = {};
  DWORD type = REG_SZ;
  // The system may write 260 units, but the buffer holds 261, so the last element always stays
  // zero.
  DWORD size = kPathBuffer * sizeof(wchar_t);
  if (RegQueryValueExW(key.get(), W(name).c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Ends the text at the stored length. A 259-character value stored with its zero is 520 bytes
  // and gives index 260; stored without a zero it is 518 bytes and gives index 259. Either way the
  // text is terminated.
  buffer[std::min<DWORD>(size / sizeof(wchar_t), kPathBuffer)] = L'\0';
  const std::wstring text(buffer);
  // Building the wstring from the buffer stops at the first zero, so an embedded zero shortens the
  // value before this length test.
  if (text.size() > kMaxPathChars) return std::nullopt;
  return WideToUtf8(text);
}

// Returns an empty RegistryValue when the key or value is missing, the type is not supported, the
// text is too long, or a read fails.
RegistryValue Win32Platform::ReadRegistryValue(RegistryRoot root, const std::string& subkey,
                                               const std::string& name) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(RootKey(root), W(subkey).c_str(), 0, KEY_QUERY_VALUE, &raw) !=
      ERROR_SUCCESS) {
    return {};
  }
  const ScopedRegKey key(raw);
  const std::wstring value_name = W(name);
  DWORD type = 0;
  DWORD size = 0;
  // Passing no data buffer asks only for the type and the size.
  if (RegQueryValueExW(key.get(), value_name.c_str(), nullptr, &type, nullptr, &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  // A Number is returned only for a REG_DWORD of exactly four bytes. A REG_DWORD of any other size
  // falls through and is refused by the type test below.
  if (type == REG_DWORD && size == sizeof(DWORD)) {
    DWORD number = 0;
    if (RegQueryValueExW(key.get(), value_name.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(&number), &size) != ERROR_SUCCESS) {
      return {};
    }
    return RegistryValue::Number(number);
  }
  // Only plain and expandable strings up to kMaxRegistryTextChars units (plus a zero) are read as
  // text; expandable text comes back unexpanded.
  if ((type != REG_SZ && type != REG_EXPAND_SZ) ||
      size > (kMaxRegistryTextChars + 1) * sizeof(wchar_t)) {
    return {};
  }
  // Room for a zero the writer may not have stored.
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
  // The second read uses the size from the first query. If the value grew in between, the read
  // fails and nothing is returned. For an odd size such as 11 bytes the buffer is 7 units, so a
  // zero still follows the data.
  if (RegQueryValueExW(key.get(), value_name.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS) {
    return {};
  }
  // Conversion reads up to the first zero, so an embedded zero ends the text.
  return RegistryValue::Text(WideToUtf8(buffer.data()));
}

// Asks only whether the value is there, without reading its data.
bool Win32Platform::RegistryValueExists(RegistryRoot root, const std::string& subkey,
                                        const std::string& name) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(RootKey(root), W(subkey).c_str(), 0, KEY_QUERY_VALUE, &raw) !=
      ERROR_SUCCESS) {
    return false;
  }
  const ScopedRegKey key(raw);
  // With no type, data or size pointers the query reports existence alone.
  return RegQueryValueExW(key.get(), W(name).c_str(), nullptr, nullptr, nullptr, nullptr) ==
         ERROR_SUCCESS;
}

// Creates the key and any missing parents, then writes the value as REG_SZ.
Status Win32Platform::WriteRegistryString(RegistryRoot root, const std::string& subkey,
                                          const std::string& name, const std::string& text) {
  HKEY raw = nullptr;
  const std::string where = RootName(root) + "\\" + subkey;
  if (LONG code = RegCreateKeyExW(RootKey(root), W(subkey).c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &raw, nullptr);
      code != ERROR_SUCCESS) {
    return Fail("create the key", where, static_cast<DWORD>(code));
  }
  ScopedRegKey key(raw);
  const std::wstring wide = W(text);
  // Keeps the byte count well inside a DWORD before the multiplication below.
  if (wide.size() > UINT32_MAX / 4) return Fail("write", where + "\\" + name, ERROR_INVALID_DATA);
  // The byte count excludes the terminating zero, so the value is stored without one; both
  // registry readers above add their own.
  const LONG code = RegSetValueExW(key.get(), W(name).c_str(), 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(wide.c_str()),
                                   static_cast<DWORD>(wide.size() * sizeof(wchar_t)));
  if (code != ERROR_SUCCESS) return Fail("write", where + "\\" + name, static_cast<DWORD>(code));
  return Status::Ok();
}

Status Win32Platform::WriteRegistryDword(RegistryRoot root, const std::string& subkey,
                                         const std::string& name, uint32_t value) {
  HKEY raw = nullptr;
  const std::string where = RootName(root) + "\\" + subkey;
  // Same key creation as WriteRegistryString; the value is stored as a four-byte REG_DWORD, which
  // ReadRegistryValue returns as a Number.
  if (LONG code = RegCreateKeyExW(RootKey(root), W(subkey).c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &raw, nullptr);
      code != ERROR_SUCCESS) {
    return Fail("create the key", where, static_cast<DWORD>(code));
  }
  ScopedRegKey key(raw);
  const DWORD data = value;
  const LONG code = RegSetValueExW(key.get(), W(name).c_str(), 0, REG_DWORD,
                                   reinterpret_cast<const BYTE*>(&data), sizeof data);
  if (code != ERROR_SUCCESS) return Fail("write", where + "\\" + name, static_cast<DWORD>(code));
  return Status::Ok();
}

// A missing key fails at the open, with its own message; a missing value fails at the delete with
// the system's code.
Status Win32Platform::DeleteRegistryValue(RegistryRoot root, const std::string& subkey,
                                          const std::string& name) {
  HKEY raw = nullptr;
  const std::string where = RootName(root) + "\\" + subkey;
  if (LONG code = RegOpenKeyExW(RootKey(root), W(subkey).c_str(), 0, KEY_SET_VALUE, &raw);
      code != ERROR_SUCCESS) {
    return Fail("open the key", where, static_cast<DWORD>(code));
  }
  ScopedRegKey key(raw);
  const LONG code = RegDeleteValueW(key.get(), W(name).c_str());
  if (code != ERROR_SUCCESS) return Fail("delete", where + "\\" + name, static_cast<DWORD>(code));
  return Status::Ok();
}

// False both for a key that holds something and for one that cannot be opened, so false alone does
// not prove the key exists.
bool Win32Platform::RegistryKeyIsEmpty(RegistryRoot root, const std::string& path) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(RootKey(root), W(path).c_str(), 0, KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS) {
    return false;
  }
  ScopedRegKey key(raw);
  DWORD subkeys = 0;
  DWORD values = 0;
  if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                       nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  return subkeys == 0 && values == 0;
}

// Opened with query rights only, so a key this run may not query reads as absent.
bool Win32Platform::RegistryKeyExists(RegistryRoot root, const std::string& path) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(RootKey(root), W(path).c_str(), 0, KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(raw);
  return true;
}

// Creates or opens the key, so an existing key also returns Ok.
Status Win32Platform::MakeRegistryKey(RegistryRoot root, const std::string& path) {
  HKEY raw = nullptr;
  if (LONG code = RegCreateKeyExW(RootKey(root), W(path).c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE, nullptr, &raw, nullptr);
      code != ERROR_SUCCESS) {
    return Fail("create the key", RootName(root) + "\\" + path, static_cast<DWORD>(code));
  }
  RegCloseKey(raw);
  return Status::Ok();
}

// True only when this process runs under the 32-bit layer of a 64-bit system.
bool Win32Platform::IsWow64() {
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  // Looked up by name: systems before XP SP2 lack the function.
  static const auto is_wow64_process = reinterpret_cast<IsWow64ProcessFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "IsWow64Process")));
  if (!is_wow64_process) return false;
  BOOL wow64 = FALSE;
  // A failed query counts as not running under the layer.
  return is_wow64_process(GetCurrentProcess(), &wow64) && wow64;
}

// nullopt covers a path that is too long, absent or unreadable alike. A file or folder otherwise
// comes from the directory bit alone.
std::optional<Platform::PathKind> Win32Platform::QueryPath(const std::string& path) {
  if (TooLong(path)) return std::nullopt;
  const DWORD attributes = GetFileAttributesW(W(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kFolder : PathKind::kFile;
}

// GetFileAttributesW reports the link itself, not its target, so this sees a junction or symbolic
// link at `path`.
bool Win32Platform::IsReparsePoint(const std::string& path) {
  if (TooLong(path)) return false;
  const DWORD attributes = GetFileAttributesW(W(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// GetFullPathNameW resolves a relative path, "." and ".." against the current folder as text,
// without looking at the disk.
std::optional<std::string> Win32Platform::CanonicalPath(const std::string& path) {
  if (TooLong(path)) return std::nullopt;
  const std::wstring wide = W(path);
  wchar_t full[kPathBuffer] = {};
  const DWORD n = GetFullPathNameW(wide.c_str(), kPathBuffer, full, nullptr);
  if (n == 0 || n >= kPathBuffer) return std::nullopt;
  std::wstring result(full, n);
  // Short names are expanded for the longest part that exists; the rest
  // (a file already deleted, say) is kept as written.
  std::wstring existing = result;
  std::wstring rest;
  while (!existing.empty()) {
    wchar_t long_name[kPathBuffer] = {};
    // GetLongPathNameW fails when any part of the path is missing, so the loop strips trailing
    // parts until what is left exists.
    const DWORD m = GetLongPathNameW(existing.c_str(), long_name, kPathBuffer);
    if (m != 0 && m < kPathBuffer) {
      result = std::wstring(long_name, m) + rest;
      break;
    }
    const size_t slash = existing.rfind(L'\\');
    // Stops at the drive root, whose backslash sits at index 2. For "C:\PROGRA~1\gone\a.txt" with
    // "gone" missing, the loop tries "C:\PROGRA~1\gone", then expands "C:\PROGRA~1" and appends
    // "\gone\a.txt" unchanged.
    if (slash == std::wstring::npos || slash < 3) break;
    rest = existing.substr(slash) + rest;
    existing.resize(slash);
  }
  return WideToUtf8(result);
}

// Gives nullopt when the path is too long, cannot be opened, or its final path does not fit.
std::optional<std::string> Win32Platform::FinalPath(const std::string& path) {
  if (TooLong(path)) return std::nullopt;
  // Opened without FILE_FLAG_OPEN_REPARSE_POINT: the system follows every
  // link, and the handle names where it led.
  const ScopedFile file(CreateFileW(W(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return std::nullopt;
  return FinalPathOf(file.get());
}

// Asks whether the user who started an elevated run could write `path` with their own rights.
bool Win32Platform::UserMayWrite(const std::string& path) {
  if (TooLong(path)) return false;
  const HANDLE user = UnelevatedToken();
  // Without a split token this run has only its user's rights, so whatever it can do the user can
  // do too.
  if (!user) return true;
  const DWORD attributes = GetFileAttributesW(W(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Replacing it takes a new file in its folder and the old one's removal.
    const std::string folder = FolderOf(path);
    // An existing file needs its own deletion right or the folder's right to delete children, and
    // in either case the folder's right to add a file.
    return (UserHasAccess(user, path, DELETE) ||
            UserHasAccess(user, folder, FILE_DELETE_CHILD)) &&
           UserHasAccess(user, folder, FILE_ADD_FILE);
  }
  // A missing path is judged at its nearest existing ancestor, which must allow adding both files
  // and folders. The walk ends once FolderOf gives fewer than two characters, with false.
  for (std::string folder = FolderOf(path); folder.size() >= 2; folder = FolderOf(folder)) {
    if (GetFileAttributesW(W(WithBackslash(folder)).c_str()) != INVALID_FILE_ATTRIBUTES) {
      return UserHasAccess(user, WithBackslash(folder), FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY);
    }
  }
  return false;
}

// Returns nothing for an over-long or unmatched pattern, and at most kMaxFindEntries entries.
std::vector<FindEntry> Win32Platform::FindFiles(const std::string& pattern) {
  std::vector<FindEntry> out;
  if (TooLong(pattern)) return out;
  WIN32_FIND_DATAW data{};
  ScopedFind find(FindFirstFileW(W(pattern).c_str(), &data));
  if (!find) return out;
  do {
    // Each entry keeps the name, whether it is a folder, and the short name, which is empty when
    // the system made none.
    out.push_back({WideToUtf8(data.cFileName),
                   (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                   WideToUtf8(data.cAlternateFileName)});
  } while (out.size() < kMaxFindEntries && FindNextFileW(find.get(), &data));
  return out;
}

Status Win32Platform::MakeFolder(const std::string& path) {
  if (Status length = CheckLength(path); !length) return length;
  // Fails when the folder already exists or its parent is missing; no parents are made.
  return Check(CreateDirectoryW(W(path).c_str(), nullptr), "create the folder", path);
}

Status Win32Platform::RemoveFolder(const std::string& path) {
  if (Status length = CheckLength(path); !length) return length;
  // RemoveDirectoryW removes only an empty folder.
  return Check(RemoveDirectoryW(W(path).c_str()), "remove the folder", path);
}

Status Win32Platform::RemoveFile(const std::string& path) {
  if (Status length = CheckLength(path); !length) return length;
  // A read-only file cannot be deleted this way; SetNormalAttributes clears that first.
  return Check(DeleteFileW(W(path).c_str()), "delete", path);
}

Status Win32Platform::SetNormalAttributes(const std::string& path) {
  if (Status length = CheckLength(path); !length) return length;
  return Check(SetFileAttributesW(W(path).c_str(), FILE_ATTRIBUTE_NORMAL),
               "clear the attributes of", path);
}

StatusOr<std::unique_ptr<ReadableFile>> Win32Platform::OpenForRead(const std::string& path,
                                                                   bool share_write) {
  // `share_write` lets other handles keep the file open for writing and deletion while it is read.
  if (Status length = CheckLength(path); !length) return length;
  const DWORD share = FILE_SHARE_READ | (share_write ? FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0);
  ScopedFile file(CreateFileW(W(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return Fail("open", path);
  return std::unique_ptr<ReadableFile>(std::make_unique<Win32ReadableFile>(std::move(file), path));
}

StatusOr<std::unique_ptr<WritableFile>> Win32Platform::CreateForWrite(const std::string& path,
                                                                      bool create_new) {
  if (Status length = CheckLength(path); !length) return length;
  // No sharing at all while this handle is open. `create_new` fails on an existing file; otherwise
  // an existing file is emptied.
  ScopedFile file(CreateFileW(W(path).c_str(), GENERIC_WRITE, 0, nullptr,
                              create_new ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
  if (!file) return Fail("create", path);
  return std::unique_ptr<WritableFile>(std::make_unique<Win32WritableFile>(std::move(file), path));
}

StatusOr<std::unique_ptr<WritableFile>> Win32Platform::OpenForAppend(const std::string& path) {
  if (Status length = CheckLength(path); !length) return length;
  // Others may read a log while it grows.
  ScopedFile file(CreateFileW(W(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return Fail("open", path);
  return std::unique_ptr<WritableFile>(std::make_unique<Win32WritableFile>(std::move(file), path));
}

StatusOr<std::unique_ptr<StagedFile>> Win32Platform::CreateStagedFile(
    const std::string& destination, const std::string& staged_path) {
  // Both names are checked before anything is opened or created.
  if (Status length = CheckLength(destination); !length) return length;
  if (Status length = CheckLength(staged_path); !length) return length;
  const std::string folder = FolderOf(destination);
  // The folder itself, never a link in its place: the file is made in it
  // and later moved within it through this handle.
  ScopedFile folder_handle(CreateFileW(W(WithBackslash(folder)).c_str(), FILE_TRAVERSE |
                                           FILE_LIST_DIRECTORY | FILE_ADD_FILE | SYNCHRONIZE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                       nullptr));
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target, so a link in the
  // folder's place is caught by the attribute test below.
  if (!folder_handle) return Fail("open the folder", folder);
  BY_HANDLE_FILE_INFORMATION folder_info{};
  if (!GetFileInformationByHandle(folder_handle.get(), &folder_info)) {
    return Fail("open the folder", folder);
  }
  if (!(folder_info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (folder_info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // Refused with ERROR_ACCESS_DENIED, so callers treat it like a write the system would not
    // allow.
    return Fail("write into a folder that is a link,", folder, ERROR_ACCESS_DENIED);
  }
  // Taken while the folder is held and before the file exists, to compare against where the file
  // lands.
  const std::optional<std::string> folder_leads_to = FinalPathOf(folder_handle.get());
  // DELETE access: the rename in Commit, and the deletion of an abandoned
  // file, go through this handle.
  ScopedFile file(CreateFileW(W(staged_path).c_str(), GENERIC_WRITE | GENERIC_READ | DELETE, 0,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  // CREATE_NEW fails if the temporary name already exists instead of reusing a file someone else
  // placed there.
  if (!file) return Fail("create", staged_path);
  // Wrapped before the check below, so a failed check drops the object and its destructor deletes
  // the new file.
  auto staged = std::make_unique<Win32StagedFile>(std::move(file), std::move(folder_handle),
                                                  staged_path, destination);
  // Made by name: it must lie in the folder held, not where a link put it.
  const std::optional<std::string> file_leads_to = FinalPathOf(staged->handle());
  // Either path missing, or the file's folder differing from the held folder after case folding,
  // means the name led somewhere else and the file is abandoned.
  if (!folder_leads_to || !file_leads_to ||
      FoldPathCase(FolderOf(*file_leads_to)) != FoldPathCase(*folder_leads_to)) {
    return Fail("write into a folder that changed into a link,", folder, ERROR_ACCESS_DENIED);
  }
  return std::unique_ptr<StagedFile>(std::move(staged));
}

// The random part comes as UTF-16 and is converted like every other name here.
std::string Win32Platform::RandomName() { return WideToUtf8(RandomNamePart()); }

// Only `new_path` is length-checked; `existing` is passed as given. The two names share one file's
// data.
Status Win32Platform::LinkFile(const std::string& existing, const std::string& new_path) {
  if (Status length = CheckLength(new_path); !length) return length;
  return Check(CreateHardLinkW(W(new_path).c_str(), W(existing).c_str(), nullptr),
               "keep a second name of", existing + " as " + new_path);
}

Status Win32Platform::RenameOver(const std::string& from, const std::string& to) {
  if (Status length = CheckLength(to); !length) return length;
  // Replaces any existing `to`; write-through makes the call return only once the move is on disk.
  return Check(MoveFileExW(W(from).c_str(), W(to).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH),
               "put back", from + " as " + to);
}

// Opens the file with delete access without following a link at `path`. The open fails when
// another handle refuses to share deletion, which is exactly what would stop a replacement.
Status Win32Platform::CheckReplaceable(const std::string& path) {
  if (Status length = CheckLength(path); !length) return length;
  // What a replacement asks of the file: its deletion, shared with nobody
  // who refused to share it.
  const ScopedFile file(CreateFileW(W(path).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
  if (!file) return Fail("replace", path);
  return Status::Ok();
}

// Two paths name the same file when their volume serial number and file index match. Links are
// opened as themselves, so a link and its target are different files here.
bool Win32Platform::SameFile(const std::string& a, const std::string& b) {
  if (TooLong(a) || TooLong(b)) return false;
  BY_HANDLE_FILE_INFORMATION info[2] = {};
  const std::string* paths[] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    const ScopedFile file(CreateFileW(W(*paths[i]).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr));
    if (!file || !GetFileInformationByHandle(file.get(), &info[i])) return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
         info[0].nFileIndexLow == info[1].nFileIndexLow;
}

Status Win32Platform::RemoveFileAtRestart(const std::string& path) {
  // A null destination with the delay flag records a deletion for the next system start; nothing
  // is removed now.
  return Check(MoveFileExW(W(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT),
               "mark for deletion at the next restart", path);
}

// The id list from the shell is freed before any return once it is read; an empty path counts as
// none.
std::optional<std::string> Win32Platform::SpecialFolderPath(SpecialFolder folder) {
  LPITEMIDLIST list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CsidlOf(folder), &list)) || !list) {
    return std::nullopt;
  }
  wchar_t buffer[kPathBuffer] = {};
  const BOOL ok = SHGetPathFromIDListW(list, buffer);
  CoTaskMemFree(list);
  if (!ok || buffer[0] == L'\0') return std::nullopt;
  return WideToUtf8(buffer);
}

// Gives nullopt when the system cannot report the folder or its path does not fit.
std::optional<std::string> Win32Platform::TempFolderPath() {
  std::string path = FilledBuffer(kPathBuffer, [](wchar_t* b, DWORD n) {
    return GetTempPathW(n, b);
  });
  if (path.empty()) return std::nullopt;
  return path;
}

std::string Win32Platform::SystemDirectory() {
  // An empty string means the call failed or the path did not fit.
  return FilledBuffer(kPathBuffer, [](wchar_t* b, DWORD n) { return GetSystemDirectoryW(b, n); });
}

std::string Win32Platform::ModulePath() {
  // A full buffer means the path was cut: no usable path.
  return FilledBuffer(kPathBuffer,
                      [](wchar_t* b, DWORD n) { return GetModuleFileNameW(nullptr, b, n); });
}

// The user's language as the system reports it.
uint16_t Win32Platform::UserDefaultLangId() { return GetUserDefaultLangID(); }

bool Win32Platform::RunsAsSystemAccount() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  ScopedKernelHandle token(raw);
  // Room for TOKEN_USER plus the largest possible SID, so one call is enough.
  uint8_t buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size)) return false;
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer);
  // Only the local system account itself counts, not any other service account.
  return IsWellKnownSid(user->User.Sid, WinLocalSystemSid) != FALSE;
}

std::string Win32Platform::WindowsDirectory() {
  // Empty on failure or when the path did not fit.
  return FilledBuffer(kPathBuffer, [](wchar_t* b, DWORD n) { return GetWindowsDirectoryW(b, n); });
}

Status Win32Platform::RenameFile(const std::string& from, const std::string& to) {
  if (Status length = CheckLength(from); !length) return length;
  if (Status length = CheckLength(to); !length) return length;
  // MoveFileW fails when `to` exists, unlike RenameOver, which replaces it.
  return Check(MoveFileW(W(from).c_str(), W(to).c_str()), "rename", from + " to " + to);
}

std::optional<std::string> Win32Platform::ShortPathName(const std::string& path) {
  // The path must exist; nullopt when it is too long, missing or the short form does not fit.
  if (TooLong(path)) return std::nullopt;
  const std::wstring wide = W(path);
  std::string short_path = FilledBuffer(kPathBuffer, [&](wchar_t* b, DWORD n) {
    return GetShortPathNameW(wide.c_str(), b, n);
  });
  if (short_path.empty()) return std::nullopt;
  return short_path;
}

Status Win32Platform::SetCurrentFolder(const std::string& path) {
  if (Status length = CheckLength(path); !length) return length;
  // Changes the whole process's current folder, which relative paths elsewhere then resolve
  // against.
  return Check(SetCurrentDirectoryW(W(path).c_str()), "change to the folder", path);
}

CalendarDate Win32Platform::LocalDate() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // Local time, not UTC.
  return {now.wYear, now.wMonth, now.wDay};
}

std::string Win32Platform::ReadIniString(const std::string& file, const std::string& section,
                                         const std::string& key) {
  if (TooLong(file)) return {};
  // A value longer than 255 characters comes back cut, and a missing key gives an empty string.
  wchar_t buffer[256] = {};
  const DWORD n = GetPrivateProfileStringW(W(section).c_str(), W(key).c_str(), L"", buffer,
                                           static_cast<DWORD>(std::size(buffer)), W(file).c_str());
  // Clamped to 255 units, so even a count the system reports at the buffer's full size stays
  // within it.
  return WideToUtf8(std::wstring_view(buffer, std::min<DWORD>(n, std::size(buffer) - 1)));
}

Status Win32Platform::WriteIniString(const std::string& file, const std::string& section,
                                     const std::string& key, const std::string& value) {
  if (Status length = CheckLength(file); !length) return length;
  // Sections and keys are written as given, with no length or content checks beyond the file name.
  return Check(WritePrivateProfileStringW(W(section).c_str(), W(key).c_str(), W(value).c_str(),
                                          W(file).c_str()),
               "write", file + " [" + section + "] " + key);
}

Status Win32Platform::DeleteRegistryKey(RegistryRoot root, const std::string& path) {
  // RegDeleteKeyW removes only a key without subkeys.
  const LONG code = RegDeleteKeyW(RootKey(root), W(path).c_str());
  if (code != ERROR_SUCCESS) {
    return Fail("delete the key", RootName(root) + "\\" + path, static_cast<DWORD>(code));
  }
  return Status::Ok();
}

StatusOr<ProgramEnd> Win32Platform::RunPrivateProgram(std::span<const uint8_t> program,
                                                      const std::string& arguments,
                                                      uint32_t max_wait_ms) {
  // Not inheritable, so no child started here gets a handle to the held copy.
  StatusOr<HeldProgram> staged = StagePrivateProgram(program, /*inheritable=*/false);
  if (!staged) return staged.status();
  const HeldProgram& held = staged.value();
  // The program's path is quoted so spaces in it stay one argument; the arguments follow as given.
  std::wstring line = L"\"" + held.path + L"\"";
  if (!arguments.empty()) line += L" " + W(arguments);
  // line.data() is passed as the writable command line CreateProcessW needs.
  line.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Unsigned subtraction stays right across the tick counter's wrap: starting at 0xFFFFFF00 and
  // ending at 0x100 gives 0x200, 512 ms.
  const DWORD started = GetTickCount();
  if (!CreateProcessW(held.path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return Fail("start", WideToUtf8(held.path));
  }
  ScopedKernelHandle process_handle(process.hProcess);
  ScopedKernelHandle thread_handle(process.hThread);
  ProgramEnd end;
  // On timeout `ended` is false, the program is left running, its exit code stays unset, and both
  // handles are closed on return.
  end.ended = WaitForSingleObject(process_handle.get(), max_wait_ms) == WAIT_OBJECT_0;
  end.elapsed_ms = GetTickCount() - started;
  DWORD code = 0;
  if (end.ended && GetExitCodeProcess(process_handle.get(), &code)) end.exit_code = code;
  return end;
}

Status Win32Platform::ShellOpen(const std::string& program, const std::string& parameters) {
  // Opened with no owner window, in a normal window, using the shell's "open" verb.
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
      nullptr, L"open", W(program).c_str(), W(parameters).c_str(), nullptr, SW_SHOWNORMAL));
  // ShellExecute reports errors as values up to 32, most of them error codes.
  if (result <= 32) return Fail("open", program, static_cast<DWORD>(result));
  return Status::Ok();
}

StatusOr<std::vector<uint8_t>> Win32Platform::ShellLinkBytes(const std::string& target,
                                                             const std::string& arguments,
                                                             const std::string& description,
                                                             const std::string& working_folder) {
  // Builds a shell link in memory and returns its saved bytes, so the caller decides how and where
  // they are written.
  constexpr char kWhat[] = "make the shell link to";
  // The shell link object works in the multithreaded apartment, which needs
  // no window; a thread already in another apartment keeps it.
  struct ComScope {
    // Uninitialised only if this call initialised COM. A thread already in another apartment fails
    // here and keeps its own setup.
    bool initialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    ~ComScope() {
      if (initialised) CoUninitialize();
    }
  } com;
  // Released in reverse order of creation.
  struct Releaser {
    // Each interface is released by its own Releaser; they run in reverse order, before COM is
    // uninitialised.
    IUnknown* object = nullptr;
    ~Releaser() {
      if (object) object->Release();
    }
  };
  IShellLinkW* link = nullptr;
  if (HRESULT hr = CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER,
                                    kShellLinkInterface, reinterpret_cast<void**>(&link));
      FAILED(hr)) {
    return Fail(kWhat, target, static_cast<DWORD>(hr));
  }
  const Releaser release_link{link};
  // Properties are set before saving, so the saved bytes carry target, arguments, working folder
  // and description.
  link->SetPath(W(target).c_str());
  link->SetArguments(W(arguments).c_str());
  link->SetWorkingDirectory(W(working_folder).c_str());
  link->SetDescription(W(description).c_str());
  // Saved into memory: the shell's own save to a file would open the name
  // itself, and write through a link a user put there.
  IPersistStream* persist = nullptr;
  IStream* stream = nullptr;
  if (HRESULT hr = link->QueryInterface(kPersistStreamInterface, reinterpret_cast<void**>(&persist));
      FAILED(hr)) {
    return Fail(kWhat, target, static_cast<DWORD>(hr));
  }
  const Releaser release_persist{persist};
  // TRUE lets the stream free its memory when released, so the bytes are copied out before the
  // Releasers run.
  if (HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream); FAILED(hr)) {
    return Fail(kWhat, target, static_cast<DWORD>(hr));
  }
  const Releaser release_stream{stream};
  HGLOBAL memory = nullptr;
  STATSTG stat{};
  // Save, lookup of the memory and size query are chained; the first failure skips the rest and
  // its code is reported.
  HRESULT hr = persist->Save(stream, TRUE);
  if (SUCCEEDED(hr)) hr = GetHGlobalFromStream(stream, &memory);
  if (SUCCEEDED(hr)) hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return Fail(kWhat, target, static_cast<DWORD>(hr));
  // A link is a few hundred bytes; anything near this is no link.
  constexpr uint64_t kMaxLinkBytes = 1u << 20;
  const auto* bytes = static_cast<const uint8_t*>(GlobalLock(memory));
  // Refuses a missing memory block or a size over kMaxLinkBytes.
  if (!bytes || stat.cbSize.QuadPart > kMaxLinkBytes) return Fail(kWhat, target, ERROR_INVALID_DATA);
  std::vector<uint8_t> data(bytes, bytes + static_cast<size_t>(stat.cbSize.QuadPart));
  GlobalUnlock(memory);
  return data;
}

void Win32Platform::NotifyScreensaverActive(bool active) {
  // Broadcasts the change so running programs see it.
  SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, active ? TRUE : FALSE, nullptr,
                        SPIF_SENDWININICHANGE);
}

namespace {

// Maps each message kind onto a box icon style.
UINT IconStyle(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kError: return MB_ICONERROR;
    case MessageIcon::kInformation: return MB_ICONINFORMATION;
    case MessageIcon::kStop: return MB_ICONHAND;
  }
  // Reached only for a value outside the enumeration.
  return MB_ICONINFORMATION;
}

}  // namespace

void Win32Platform::ShowMessage(const std::string& text, const std::string& caption,
                                MessageIcon icon) {
  // No owner window; the call blocks this thread until the box is dismissed.
  MessageBoxW(nullptr, W(text).c_str(), W(caption).c_str(), MB_OK | IconStyle(icon));
}

void Win32Platform::ShowLocalizedMessage(int string_id, const std::string& caption,
                                         MessageIcon icon) {
  const wchar_t* text = nullptr;
  // With a zero buffer size LoadStringW returns a pointer to the resource text itself, which is
  // not zero-terminated, so the count `n` bounds the copy.
  const int n = LoadStringW(GetModuleHandleW(nullptr), static_cast<UINT>(string_id),
                            reinterpret_cast<LPWSTR>(&text), 0);
  const std::wstring message = n > 0 ? std::wstring(text, static_cast<size_t>(n)) : std::wstring();
  MessageBoxW(nullptr, message.c_str(), W(caption).c_str(), MB_OK | IconStyle(icon));
}

void Win32Platform::Beep(MessageIcon kind) {
  // Only kStop picks the hand sound; every other kind gets the same other sound.
  MessageBeep(kind == MessageIcon::kStop ? MB_ICONHAND : 0xFFFFFFFF);
}

// Blocks the calling thread.
void Win32Platform::SleepMs(uint32_t milliseconds) { Sleep(milliseconds); }

std::string Win32Platform::SystemMessage(uint32_t system_code) {
  wchar_t* text = nullptr;
  // Not every system has texts for HRESULTs; it has them for the error
  // codes they wrap.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, SystemErrorOfHresult(system_code), 0, reinterpret_cast<wchar_t*>(&text), 0,
      nullptr);
  // The system allocates the text; it is freed here whether or not conversion produced anything.
  std::string message = n != 0 && text ? WideToUtf8(std::wstring_view(text, n)) : std::string();
  if (text) LocalFree(text);
  // Trims trailing line breaks, spaces and periods: "Access is denied.\r\n" becomes "Access is
  // denied".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

std::string Win32Platform::AnsiToUtf8(const std::string& ansi) {
  // An empty input is returned at once; if conversion yields nothing, the input comes back
  // unchanged.
  if (ansi.empty()) return ansi;
  const std::wstring wide = AnsiToWide(ansi);
  return wide.empty() ? ansi : WideToUtf8(wide);
}

std::string Win32Platform::LocalTimeText() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  wchar_t text[32];
  // The result is always 23 characters, so it fits the 32-unit buffer.
  wsprintfW(text, L"%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour,
            t.wMinute, t.wSecond, t.wMilliseconds);
  return WideToUtf8(text);
}

}  // namespace lumiset
