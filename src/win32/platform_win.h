/*
 * Declares the Win32 implementation of the Platform interface as one final class that overrides
 * the interface's operations: registry reads and writes, paths and folders, opened, staged and
 * linked files, INI files, shell actions, messages, sounds and local time. Callers reach it
 * through Platform, so this is the one class here that touches the system directly. Failures come
 * back as a Status, or as a StatusOr holding either the result or the Status.
 */
#pragma once

#include "base/platform.h"
#include "win32/private_file_win.h"

namespace lumiset {

// The real platform: thin wrappers over the Win32 functions, in their wide
// (UTF-16) forms, converting the interface's UTF-8 at each call.
class Win32Platform final : public Platform {
 public:
  // Three ways to read one value: as an optional string, as a RegistryValue, or only whether it
  // exists.
  std::optional<std::string> ReadRegistryString(RegistryRoot root, const std::string& subkey,
                                                const std::string& name) override;
  RegistryValue ReadRegistryValue(RegistryRoot root, const std::string& subkey,
                                  const std::string& name) override;
  bool RegistryValueExists(RegistryRoot root, const std::string& subkey,
                           const std::string& name) override;
  Status WriteRegistryString(RegistryRoot root, const std::string& subkey, const std::string& name,
                           const std::string& text) override;
  Status WriteRegistryDword(RegistryRoot root, const std::string& subkey, const std::string& name,
                          uint32_t value) override;
  Status DeleteRegistryValue(RegistryRoot root, const std::string& subkey,
                           const std::string& name) override;
  // Takes a key path, not a subkey and value name, like the key checks and changes below.
  bool RegistryKeyIsEmpty(RegistryRoot root, const std::string& path) override;
  bool RegistryKeyExists(RegistryRoot root, const std::string& path) override;
  Status MakeRegistryKey(RegistryRoot root, const std::string& path) override;
  bool IsWow64() override;
  std::optional<PathKind> QueryPath(const std::string& path) override;
  bool IsReparsePoint(const std::string& path) override;
  std::optional<std::string> CanonicalPath(const std::string& path) override;
  std::optional<std::string> FinalPath(const std::string& path) override;
  // Asks about the running user only; RunsElevated and RunsAsSystemAccount answer the account
  // questions.
  bool UserMayWrite(const std::string& path) override;
  std::vector<FindEntry> FindFiles(const std::string& pattern) override;
  Status MakeFolder(const std::string& path) override;
  Status RemoveFolder(const std::string& path) override;
  Status RemoveFile(const std::string& path) override;
  Status SetNormalAttributes(const std::string& path) override;
  // The flag says whether other openers may still write while this file is open.
  StatusOr<std::unique_ptr<ReadableFile>> OpenForRead(const std::string& path,
                                                      bool share_write) override;
  StatusOr<std::unique_ptr<WritableFile>> CreateForWrite(const std::string& path,
                                                         bool create_new) override;
  StatusOr<std::unique_ptr<WritableFile>> OpenForAppend(const std::string& path) override;
  // Takes the final destination and the staging path separately.
  StatusOr<std::unique_ptr<StagedFile>> CreateStagedFile(const std::string& destination,
                                                         const std::string& staged_path) override;
  std::string RandomName() override;
  Status LinkFile(const std::string& existing, const std::string& new_path) override;
  Status RenameOver(const std::string& from, const std::string& to) override;
  Status CheckReplaceable(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override;
  Status RemoveFileAtRestart(const std::string& path) override;
  std::optional<std::string> SpecialFolderPath(SpecialFolder folder) override;
  std::optional<std::string> TempFolderPath() override;
  std::string SystemDirectory() override;
  std::string ModulePath() override;
  uint16_t UserDefaultLangId() override;
  bool RunsAsSystemAccount() override;
  // Answers inline from the process token through ProcessIsElevated. That function returns false
  // when the token can't be opened. It returns true when the system rejects the TokenElevation
  // query with ERROR_INVALID_PARAMETER, so systems without that query count as elevated.
  bool RunsElevated() override { return ProcessIsElevated(); }
  std::string WindowsDirectory() override;
  Status RenameFile(const std::string& from, const std::string& to) override;
  std::optional<std::string> ShortPathName(const std::string& path) override;
  Status SetCurrentFolder(const std::string& path) override;
  CalendarDate LocalDate() override;
  std::string ReadIniString(const std::string& file, const std::string& section,
                            const std::string& key) override;
  Status WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& value) override;
  Status DeleteRegistryKey(RegistryRoot root, const std::string& path) override;
  // Takes the program as bytes, not a path; max_wait_ms bounds the wait, and the result is either
  // a ProgramEnd or the failing Status.
  StatusOr<ProgramEnd> RunPrivateProgram(std::span<const uint8_t> program,
                                         const std::string& arguments,
                                         uint32_t max_wait_ms) override;
  Status ShellOpen(const std::string& program, const std::string& parameters) override;
  // Returns the link's content as bytes rather than writing a file.
  StatusOr<std::vector<uint8_t>> ShellLinkBytes(const std::string& target,
                                                const std::string& arguments,
                                                const std::string& description,
                                                const std::string& working_folder) override;
  void NotifyScreensaverActive(bool active) override;
  void ShowMessage(const std::string& text, const std::string& caption,
                   MessageIcon icon) override;
  void ShowLocalizedMessage(int string_id, const std::string& caption, MessageIcon icon) override;
  void Beep(MessageIcon kind) override;
  void SleepMs(uint32_t milliseconds) override;
  std::string SystemMessage(uint32_t system_code) override;
  std::string AnsiToUtf8(const std::string& ansi) override;
  std::string LocalTimeText() override;
};

}  // namespace lumiset
