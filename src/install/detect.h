#pragma once

// Detect: what the machine holds of an installation of one package, read
// once, before anything changes. Planning reads only this; applying a plan
// never reads the machine to decide what to do.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/platform.h"
#include "install/journal.h"
#include "install/registration.h"
#include "install/screensaver_setting.h"
#include "package/install_model.h"
#include "setup/machine_facts.h"

namespace lumiset {

// One installed-files record (the user's or the machine's) as found.
struct DetectedRecord {
  RegistryRoot root = RegistryRoot::kCurrentUser;
  std::vector<RecordedFile> files;
  // The setting an activation replaced, when the record keeps one, and
  // whether the screensaver it names is still there.
  std::optional<ScreensaverSetting> kept_setting;
  bool kept_file_present = false;
  // Each value the record may hold, as it stands (absent ones too), so
  // that a plan can set them back.
  std::vector<std::pair<std::string, RegistryValue>> values;
};

// A record entry judged against the footprint.
struct JudgedFile {
  RegistryRoot root = RegistryRoot::kCurrentUser;
  size_t slot = 0;
  std::string path;       // as recorded
  std::optional<FootprintFile> match;  // the footprint file it names
  std::string refusal;    // why it names none
};

struct Detected {
  // Paths among those a plan may write, remove or create that exist,
  // compared with their letter case folded.
  std::set<std::string> existing;
  bool Exists(const std::string& path) const;
  // Registry keys among those a plan may write into that exist.
  std::set<std::string> existing_keys;
  bool KeyExists(RegistryRoot root, const std::string& key) const;
  bool screensaver_present = false;

  // The uninstaller's settings beside it: the screensaver they name (an
  // earlier installation's may have another file name); empty when they
  // name none that an installation writes.
  bool settings_present = false;
  std::string earlier_scr_file_name;

  // The installed-programs entry: whose, and each value as it stands.
  EntryOwner entry_owner = EntryOwner::kNone;
  std::string entry_publisher;
  std::vector<std::pair<std::string, RegistryValue>> entry;

  // The records present, the user's first; and what each lists, judged.
  std::vector<DetectedRecord> records;
  std::vector<JudgedFile> judged;
  // Footprint files that exist outside any record (a lost record), with
  // the reason when they may not be touched.
  std::vector<JudgedFile> unrecorded;

  // The user's screensaver setting, system.ini's, and whether a Group
  // Policy decides it.
  RegistryValue setting_path;
  RegistryValue setting_active;
  std::string system_ini;        // its path
  std::string system_ini_value;  // [boot] scrnsave.exe
  bool policy_decides = false;
  // Every spelling under which the setting may name the screensaver: its
  // Sysnative and System32 forms, long and short; and the same of the
  // earlier installation's screensaver of another name.
  std::vector<std::string> own_names;
  std::vector<std::string> earlier_names;

  // What the records of the package's copy in the other scope list (a
  // machine copy's links and a user's own copy's share their names): this
  // copy neither writes nor removes those.
  std::set<std::string> other_copy_files;
  bool OtherCopyOwns(const std::string& path) const;

  // A run of this installation that did not end (killed midway).
  std::optional<JournalContents> unfinished;

  // Anything of an installation of the package at all: its screensaver, a
  // record, the uninstaller's settings or its own entry.
  bool Found() const;
};

// Reads the machine for an installation of `model`'s package (either place
// of its links), in `language` (the folders its Start-menu links would be
// made in).
Detected Detect(Platform& p, const InstallModel& model, const MachineFacts& facts,
                int32_t language);

}  // namespace lumiset
