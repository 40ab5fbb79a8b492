/*
 * Every method that changes the machine first calls Change, which counts the call and fails it
 * when the count reaches the cut; otherwise the call is forwarded to the wrapped platform. Files
 * opened for writing or staging are wrapped in CuttingWritable, so each Write and each staged
 * commit is counted against the same owner too. Seek and Flush are not counted. In kCount mode
 * nothing fails and changes_ only counts.
 */
#include "support/cutting_platform.h"

namespace lumiset::testing {
namespace {

// Wraps a file from the target platform and sends writes and commits through the owner's Change;
// it keeps a reference to its CuttingPlatform, which must outlive it.
class CuttingWritable final : public StagedFile {
 public:
  CuttingWritable(CuttingPlatform& owner, std::string path, std::unique_ptr<WritableFile> file,
                  StagedFile* staged)
      : owner_(owner), path_(std::move(path)), file_(std::move(file)), staged_(staged) {}
  Status Write(const void* src, size_t n) override {
    if (Status changed = owner_.Change("write", path_); !changed) return changed;
    return file_->Write(src, n);
  }
  Status Seek(uint64_t offset) override { return file_->Seek(offset); }
  Status Flush() override { return file_->Flush(); }
  Status Close() override {
    // Closing a staged file goes through Commit, so the replace is counted and can be cut, instead
    // of closing the inner file.
    if (staged_) return Commit();
    return file_->Close();
  }
  // The replace of the destination is counted before the staged file is committed; a cut here
  // leaves the commit undone.
  Status Commit() override {
    if (Status changed = owner_.Change("replace", path_); !changed) return changed;
    return staged_->Commit();
  }

 private:
  CuttingPlatform& owner_;
  std::string path_;
  std::unique_ptr<WritableFile> file_;
  StagedFile* staged_;  // the same object as file_, for a staged file
};

}  // namespace

// changes_ is 1 for the first change. kFailOnce fails only the call whose count equals at_. kKill
// fails that call and every later one, and kCount never fails. For example, with at_ = 3 in kKill,
// calls 1 and 2 go through and calls 3, 4 and on fail before reaching the target.
Status CuttingPlatform::Change(const char* what, const std::string& path) {
  ++changes_;
  const bool fails = (mode_ == Mode::kFailOnce && changes_ == at_) ||
                     (mode_ == Mode::kKill && changes_ >= at_);
  if (fails) return Status::Failure(what, path, 5);
  return Status::Ok();
}

// Counts the change on this object and returns its failure from the enclosing method, before
// anything is forwarded.
#define LUMISET_CHANGE(what, path)                          \
  if (Status changed = Change(what, path); !changed) return changed

Status CuttingPlatform::WriteRegistryString(RegistryRoot root, const std::string& subkey,
                                            const std::string& name, const std::string& text) {
  LUMISET_CHANGE("write", subkey + "\\" + name);
  return ForwardingPlatform::WriteRegistryString(root, subkey, name, text);
}
Status CuttingPlatform::WriteRegistryDword(RegistryRoot root, const std::string& subkey,
                                           const std::string& name, uint32_t value) {
  LUMISET_CHANGE("write", subkey + "\\" + name);
  return ForwardingPlatform::WriteRegistryDword(root, subkey, name, value);
}
Status CuttingPlatform::DeleteRegistryValue(RegistryRoot root, const std::string& subkey,
                                            const std::string& name) {
  LUMISET_CHANGE("delete", subkey + "\\" + name);
  return ForwardingPlatform::DeleteRegistryValue(root, subkey, name);
}
Status CuttingPlatform::DeleteRegistryKey(RegistryRoot root, const std::string& path) {
  LUMISET_CHANGE("delete the key", path);
  return ForwardingPlatform::DeleteRegistryKey(root, path);
}
Status CuttingPlatform::MakeRegistryKey(RegistryRoot root, const std::string& path) {
  LUMISET_CHANGE("create the key", path);
  return ForwardingPlatform::MakeRegistryKey(root, path);
}
Status CuttingPlatform::MakeFolder(const std::string& path) {
  LUMISET_CHANGE("create the folder", path);
  return ForwardingPlatform::MakeFolder(path);
}
Status CuttingPlatform::RemoveFolder(const std::string& path) {
  LUMISET_CHANGE("remove the folder", path);
  return ForwardingPlatform::RemoveFolder(path);
}
Status CuttingPlatform::RemoveFile(const std::string& path) {
  LUMISET_CHANGE("delete", path);
  return ForwardingPlatform::RemoveFile(path);
}
Status CuttingPlatform::SetNormalAttributes(const std::string& path) {
  LUMISET_CHANGE("clear the attributes of", path);
  return ForwardingPlatform::SetNormalAttributes(path);
}
Status CuttingPlatform::RenameFile(const std::string& from, const std::string& to) {
  // A rename is reported by its source path, while RenameOver reports its destination.
  LUMISET_CHANGE("rename", from);
  return ForwardingPlatform::RenameFile(from, to);
}
Status CuttingPlatform::RenameOver(const std::string& from, const std::string& to) {
  LUMISET_CHANGE("put back", to);
  return ForwardingPlatform::RenameOver(from, to);
}
Status CuttingPlatform::LinkFile(const std::string& existing, const std::string& new_path) {
  LUMISET_CHANGE("link", new_path);
  return ForwardingPlatform::LinkFile(existing, new_path);
}
Status CuttingPlatform::RemoveFileAtRestart(const std::string& path) {
  LUMISET_CHANGE("mark for deletion", path);
  return ForwardingPlatform::RemoveFileAtRestart(path);
}
Status CuttingPlatform::WriteIniString(const std::string& file, const std::string& section,
                                       const std::string& key, const std::string& value) {
  LUMISET_CHANGE("write", file);
  return ForwardingPlatform::WriteIniString(file, section, key, value);
}

// The create itself is counted first. The returned file is then wrapped so its writes are counted
// too, and a failing target create returns its error unchanged.
StatusOr<std::unique_ptr<WritableFile>> CuttingPlatform::CreateForWrite(const std::string& path,
                                                                        bool create_new) {
  LUMISET_CHANGE("create", path);
  StatusOr<std::unique_ptr<WritableFile>> inner =
      ForwardingPlatform::CreateForWrite(path, create_new);
  if (!inner) return inner;
  return std::unique_ptr<WritableFile>(
      std::make_unique<CuttingWritable>(*this, path, std::move(inner).value(), nullptr));
}

// The create is counted under the staged path, but the wrapper reports later writes and the commit
// under the destination.
StatusOr<std::unique_ptr<StagedFile>> CuttingPlatform::CreateStagedFile(
    const std::string& destination, const std::string& staged_path) {
  LUMISET_CHANGE("create", staged_path);
  StatusOr<std::unique_ptr<StagedFile>> inner =
      ForwardingPlatform::CreateStagedFile(destination, staged_path);
  if (!inner) return inner;
  // The raw pointer is taken before ownership moves into the wrapper; both then refer to the same
  // object.
  StagedFile* staged = inner.value().get();
  return std::unique_ptr<StagedFile>(
      std::make_unique<CuttingWritable>(*this, destination, std::move(inner).value(), staged));
}

#undef LUMISET_CHANGE

}  // namespace lumiset::testing
