#pragma once

#include <memory>
#include <string>

#include "base/platform.h"

namespace lumiset::testing {

// Counts every call that changes the machine (a file or folder made,
// written, moved or deleted, a registry value or key written or deleted, an
// initialization file written) and cuts in at one of them:
//   - kFailOnce: that call fails, the ones before and after it work, as a
//     step that fails for good once it is given up;
//   - kKill: that call and every one after it fail, and change nothing: the
//     machine stays as the process left it when it was killed there.
class CuttingPlatform : public ForwardingPlatform {
 public:
  enum class Mode { kCount, kFailOnce, kKill };

  CuttingPlatform(Platform& target, Mode mode, int at) : ForwardingPlatform(target), mode_(mode), at_(at) {}

  // The changes attempted so far.
  int changes() const { return changes_; }
  // True once the cut has come.
  bool cut() const { return mode_ != Mode::kCount && changes_ >= at_; }

  // Counts one change; a failure when the cut is here.
  Status Change(const char* what, const std::string& path);

  Status WriteRegistryString(RegistryRoot root, const std::string& subkey, const std::string& name,
                             const std::string& text) override;
  Status WriteRegistryDword(RegistryRoot root, const std::string& subkey, const std::string& name,
                            uint32_t value) override;
  Status DeleteRegistryValue(RegistryRoot root, const std::string& subkey,
                             const std::string& name) override;
  Status DeleteRegistryKey(RegistryRoot root, const std::string& path) override;
  Status MakeRegistryKey(RegistryRoot root, const std::string& path) override;
  Status MakeFolder(const std::string& path) override;
  Status RemoveFolder(const std::string& path) override;
  Status RemoveFile(const std::string& path) override;
  Status SetNormalAttributes(const std::string& path) override;
  Status RenameFile(const std::string& from, const std::string& to) override;
  Status RenameOver(const std::string& from, const std::string& to) override;
  Status LinkFile(const std::string& existing, const std::string& new_path) override;
  Status RemoveFileAtRestart(const std::string& path) override;
  Status WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value) override;
  StatusOr<std::unique_ptr<WritableFile>> CreateForWrite(const std::string& path,
                                                         bool create_new) override;
  StatusOr<std::unique_ptr<StagedFile>> CreateStagedFile(const std::string& destination,
                                                         const std::string& staged_path) override;

 private:
  Mode mode_;
  int at_;
  int changes_ = 0;
};

}  // namespace lumiset::testing
