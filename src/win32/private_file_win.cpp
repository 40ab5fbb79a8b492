#include "win32/private_file_win.h"

#include <sddl.h>

#include <algorithm>
#include <vector>

#include "win32/scoped_handle_win.h"
#include "win32/text_win.h"
#include "win32/windows_win.h"

// The system's random generator, exported by advapi32 under this name.
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

namespace lumiset {
namespace {

constexpr int kNameAttempts = 16;
constexpr DWORD kPiece = 64u << 10;
constexpr wchar_t kFolderPrefix[] = L"lumiset-";

// Full control for the system and the administrators; nothing for anybody
// else, and nothing inherited from the folder above. Not the owner: an
// administrator's unelevated programs run as the same user.
constexpr wchar_t kPrivateDacl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";


// Where private folders are made, with a trailing backslash.
std::wstring ParentFolder(bool elevated) {
  wchar_t buffer[MAX_PATH + 1] = {};
  const UINT n = elevated ? GetWindowsDirectoryW(buffer, MAX_PATH)
                          : GetTempPathW(MAX_PATH, buffer);
  if (n == 0 || n >= MAX_PATH) return {};
  std::wstring folder(buffer, n);
  if (folder.back() != L'\\') folder += L'\\';
  if (!elevated) return folder;
  folder += L"Temp";
  // Only administrators can create it under the Windows folder.
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder + L"\\";
}

// Private folders of earlier runs that were left empty (a program that ran
// on past its run held its file): removing an empty folder loses nothing,
// whoever made it.
void RemoveEmptyPrivateFolders(const std::wstring& parent) {
  WIN32_FIND_DATAW data{};
  const std::wstring pattern = parent + kFolderPrefix + L"*";
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  int budget = 64;  // a flooded folder costs a bounded time
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      RemoveDirectoryW((parent + data.cFileName).c_str());
    }
  } while (--budget > 0 && FindNextFileW(find, &data));
  FindClose(find);
}

Status Fail(const char* what, const std::wstring& path, DWORD code = GetLastError()) {
  return Status::Failure(what, WideToUtf8(path), code);
}

}  // namespace

bool ProcessIsElevated() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  const ScopedKernelHandle token(raw);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  // Systems without the question (before Vista) run everything with the
  // user's full rights: treat them as elevated.
  if (!GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size)) {
    return GetLastError() == ERROR_INVALID_PARAMETER;
  }
  return elevation.TokenIsElevated != 0;
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : path_(std::move(other.path_)), name_(std::move(other.name_)) {
  other.path_.clear();
}

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) return;
  if (!RemoveDirectoryW(path_.c_str())) {
    MoveFileExW(path_.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
}

StatusOr<PrivateFolder> PrivateFolder::Create() {
  const bool elevated = ProcessIsElevated();
  const std::wstring parent = ParentFolder(elevated);
  if (parent.empty()) return Status::Failure("find the temporary folder", "", GetLastError());
  RemoveEmptyPrivateFolders(parent);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (elevated && !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                      kPrivateDacl, SDDL_REVISION_1, &descriptor, nullptr)) {
    return Fail("make the security descriptor of", parent);
  }
  struct DescriptorFree {
    PSECURITY_DESCRIPTOR d;
    ~DescriptorFree() {
      if (d) LocalFree(d);
    }
  } free_descriptor{descriptor};
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  std::wstring path;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    path = parent + kFolderPrefix + RandomNamePart();
    // A name that exists (a user's folder or link, however it got there)
    // is never taken: only a folder this call creates is ours.
    if (CreateDirectoryW(path.c_str(), descriptor ? &attributes : nullptr)) {
      PrivateFolder folder;
      folder.path_ = path + L"\\";
      folder.name_ = path.substr(parent.size());
      return folder;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return Fail("create the folder", path);
}

std::wstring RandomNamePart() {
  uint8_t bytes[8] = {};
  if (!SystemFunction036(bytes, sizeof bytes)) {
    // Without the generator the name is still unique, only guessable.
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const uint64_t mixed = static_cast<uint64_t>(now.QuadPart) ^
                           (uint64_t{GetCurrentProcessId()} << 32) ^ GetTickCount();
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(mixed >> (8 * i));
  }
  static constexpr wchar_t kHex[] = L"0123456789abcdef";
  std::wstring text;
  for (uint8_t b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 0xF];
  }
  return text;
}

bool FileHoldsExactly(HANDLE file, std::span<const uint8_t> expected) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || static_cast<uint64_t>(size.QuadPart) != expected.size()) {
    return false;
  }
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
  std::vector<uint8_t> buffer(kPiece);
  size_t done = 0;
  while (done < expected.size()) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(kPiece, expected.size() - done));
    DWORD got = 0;
    if (!ReadFile(file, buffer.data(), want, &got, nullptr) || got != want) return false;
    if (!std::equal(buffer.begin(), buffer.begin() + got, expected.begin() + done)) return false;
    done += got;
  }
  return true;
}

StatusOr<HeldProgram> StagePrivateProgram(std::span<const uint8_t> program, bool inheritable) {
  StatusOr<PrivateFolder> folder = PrivateFolder::Create();
  if (!folder) return folder.status();
  HeldProgram held{std::move(folder).value(), ScopedFile(), std::wstring()};
  const std::wstring& where = held.folder.path();
  held.path = where + held.folder.name() + L".exe";
  // The folder's descriptor is inherited: nobody but the administrators
  // and the system may open the file.
  ScopedFile written(CreateFileW(held.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!written) return Fail("create", held.path);
  for (size_t done = 0; done < program.size();) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(kPiece, program.size() - done));
    DWORD put = 0;
    if (!WriteFile(written.get(), program.data() + done, want, &put, nullptr) || put != want) {
      const Status why = Fail("write", held.path);
      written.Reset();
      DeleteFileW(held.path.c_str());
      return why;
    }
    done += put;
  }
  written.Reset();
  // No one may write, rename or delete the file while this is held; a
  // process started from it shares reading, as the system's loader does.
  SECURITY_ATTRIBUTES hold_attributes{sizeof hold_attributes, nullptr, inheritable};
  held.hold.Reset(CreateFileW(held.path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ,
                              &hold_attributes, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE,
                              nullptr));
  if (!held.hold) {
    const Status why = Fail("hold", held.path);
    DeleteFileW(held.path.c_str());
    return why;
  }
  // Between the write and the hold the file lay closed: read it back so that
  // only the bytes written can run.
  if (!FileHoldsExactly(held.hold.get(), program)) {
    return Status::Failure(StatusCode::kCorrupt, "find unchanged what was written to",
                           WideToUtf8(held.path), 0);
  }
  return held;
}

}  // namespace lumiset
