#include "self_removal_win.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/platform_helpers.h"
#include "base/text.h"
#include "package/install_model.h"
#include "win32/platform_win.h"
#include "win32/private_file_win.h"
#include "win32/scoped_handle_win.h"
#include "win32/text_win.h"
#include "win32/windows_win.h"

namespace lumiset {
namespace {

// How long the copy waits for the uninstaller to end, and then how often
// and how long it tries to delete it: the system may hold an ended
// program's file for a moment (a virus scanner, the image still closing).
constexpr DWORD kUninstallerEndWaitMs = 60000;
constexpr DWORD kRemovalRetryMs = 100;
constexpr int kRemovalAttempts = 100;


// The last resort: the uninstaller, its settings file, then the folders of
// its installation (only if they are empty by then), deleted at the next
// restart. Only what its settings place in Program Files.
void MarkForDeletionAtRestart(Platform& p, const MachineFacts& facts,
                              const std::string& uninstaller) {
  Notice why = Notice::kSettingsMissing;
  const std::optional<UninstallTarget> target =
      ReadUninstallerSettings(p, facts, uninstaller, &why);
  if (!target) return;
  const std::string folder = FolderOf(uninstaller);
  for (const std::string& path :
       {uninstaller, folder + "\\" + kUninstallSettingsFileName, folder, FolderOf(folder)}) {
    MoveFileExW(Utf8ToWide(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
}

// The program's own bytes.
std::optional<std::vector<uint8_t>> ReadProgram(Platform& p, const std::string& path) {
  StatusOr<std::unique_ptr<ReadableFile>> file = p.OpenForRead(path, /*share_write=*/false);
  if (!file) return std::nullopt;
  const uint64_t size = file.value()->Size();
  // An uninstaller is small; anything this large is not one.
  constexpr uint64_t kMaxProgram = 64u << 20;
  if (size == 0 || size > kMaxProgram) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!file.value()->ReadAt(0, bytes.data(), bytes.size())) return std::nullopt;
  return bytes;
}

// The copy's private folder can go once the copy's file lies elsewhere: a
// running program's file can be moved, though not deleted, and the hold
// the copy inherited deletes the file wherever it lies once the copy has
// ended. It goes beside the folder, in the system's temporary folder,
// held all the while; the copy loads nothing from there any more.
void LeaveOwnFolder(HANDLE hold) {
  wchar_t own[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameW(nullptr, own, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  const std::wstring program(own, n);
  const std::wstring folder = program.substr(0, program.rfind(L'\\'));
  const size_t parent_end = folder.rfind(L'\\');
  if (parent_end == std::wstring::npos || folder.compare(parent_end + 1, 8, L"lumiset-") != 0) {
    return;
  }
  const std::wstring aside = folder.substr(0, parent_end + 1) + L"lumiset-" + RandomNamePart() +
                             L".tmp";
  std::vector<uint8_t> buffer(sizeof(FILE_RENAME_INFO) + (aside.size() + 1) * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(aside.size() * sizeof(wchar_t));
  std::copy(aside.begin(), aside.end(), rename->FileName);
  rename->FileName[aside.size()] = L'\0';
  if (SetFileInformationByHandle(hold, FileRenameInfo, rename,
                                 static_cast<DWORD>(buffer.size()))) {
    RemoveDirectoryW(folder.c_str());
  }
}

}  // namespace

void HandOverSelfRemoval(const MachineFacts& facts, const std::string& program_path) {
  Win32Platform p;
  const std::optional<std::vector<uint8_t>> program = ReadProgram(p, program_path);
  StatusOr<HeldProgram> staged = program
                                     ? StagePrivateProgram(*program, /*inheritable=*/true)
                                     : StatusOr<HeldProgram>(Status::Failure("read", program_path, 0));
  HANDLE self = nullptr;
  DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE,
                  /*bInheritHandle=*/TRUE, 0);
  ScopedKernelHandle self_handle(self);
  if (!staged || !self_handle) {
    MarkForDeletionAtRestart(p, facts, program_path);
    return;
  }
  const HeldProgram& copy = staged.value();
  CleanupRequest request;
  request.process_handle = reinterpret_cast<uintptr_t>(self);
  request.copy_handle = reinterpret_cast<uintptr_t>(copy.hold.get());
  request.uninstaller_path = program_path;
  std::wstring line = L"\"" + copy.path + L"\" " + Utf8ToWide(CleanupArguments(request));
  line.push_back(L'\0');
  // Neither the uninstaller's folder nor the copy's own: a current
  // directory cannot be removed.
  const std::wstring working_folder = Utf8ToWide(facts.windows_dir);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(copy.path.c_str(), line.data(), nullptr, nullptr, /*bInheritHandles=*/TRUE, 0,
                      nullptr, working_folder.c_str(), &startup, &process)) {
    MarkForDeletionAtRestart(p, facts, program_path);
    return;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

void FinishSelfRemoval(const MachineFacts& facts, const CleanupRequest& request) {
  const auto original = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(request.process_handle));
  WaitForSingleObject(original, kUninstallerEndWaitMs);
  CloseHandle(original);
  Win32Platform p;
  bool removed = false;
  for (int attempt = 0; attempt < kRemovalAttempts && !removed; ++attempt) {
    removed = RemoveUninstallerFiles(p, facts, request.uninstaller_path);
    if (!removed) Sleep(kRemovalRetryMs);
  }
  if (!removed && RemovesItself(request.uninstaller_path)) {
    MarkForDeletionAtRestart(p, facts, request.uninstaller_path);
  }
  LeaveOwnFolder(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(request.copy_handle)));
}

}  // namespace lumiset
