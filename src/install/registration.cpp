/*
 * Names and reads back what an installation leaves in the registry. It names the numbered values
 * of the installed-files record and reads them slot by slot. It also judges whose an
 * installed-programs entry is, from its publisher or from the folder of its uninstall command.
 */
#include "install/registration.h"

#include "base/text.h"

namespace lumiset {

// Pads the index with zeros to four digits: 7 gives "File0007", while 12345 already has five and
// gives "File12345".
std::string InstalledFileValueName(size_t index) {
  std::string digits = std::to_string(index);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return "File" + digits;
}

std::vector<RecordedFile> ReadRecordedFiles(Platform& p, RegistryRoot root,
                                            const std::string& key) {
  std::vector<RecordedFile> files;
  for (size_t i = 0; i < kInstalledFileSlots; ++i) {
    const std::string name = InstalledFileValueName(i);
    std::optional<std::string> file = p.ReadRegistryString(root, key, name);
    // A value read as an empty string is skipped. One that exists but cannot be read as a string
    // is kept with an empty path, so the caller can refuse and log that slot.
    if (file && !file->empty()) {
      files.push_back({i, std::move(*file)});
    } else if (!file && p.RegistryValueExists(root, key, name)) {
      files.push_back({i, std::string()});
    }
  }
  return files;
}

EntryOwner OwnerOfEntry(Platform& p, RegistryRoot root, const std::string& key,
                        const std::string& company, const std::string& uninstall_folder) {
  const std::optional<std::string> publisher = p.ReadRegistryString(root, key, kEntryPublisher);
  std::optional<std::string> command = p.ReadRegistryString(root, key, kEntryUninstallString);
  if (!publisher && !command && !p.ReadRegistryString(root, key, kEntryDisplayName)) {
    return EntryOwner::kNone;
  }
  if (publisher == company) return EntryOwner::kThisPackage;
  if (command && !uninstall_folder.empty()) {
    std::string program = *command;
    if (program.starts_with('"')) program = program.substr(1, program.find('"', 1) - 1);
    const size_t slash = program.rfind('\\');
    if (slash != std::string::npos &&
        FoldPathCase(program.substr(0, slash)) == FoldPathCase(uninstall_folder)) {
      return EntryOwner::kThisPackage;
    }
  }
  return EntryOwner::kAnother;
}

}  // namespace lumiset
