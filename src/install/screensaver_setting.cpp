/*
 * Reads, replaces and keeps the user's screensaver setting under Control Panel\Desktop. Before
 * ActivateScreensaver replaces the setting, it keeps the old one in the installation's record as a
 * presence flag and a value, for each of the path and the active switch. KeptPreviousSetting reads
 * that pair back for the uninstallation. A flag of "0" stands for a value that was not there at
 * all, so an absent value and an empty one come back apart.
 */
#include "install/screensaver_setting.h"

#include <algorithm>

#include "base/platform_helpers.h"
#include "base/text.h"
#include "install/registration.h"
#include "setup/install_log.h"

namespace lumiset {
namespace {

constexpr RegistryRoot kUser = RegistryRoot::kCurrentUser;

void Keep(Platform& p, RegistryRoot root, const std::string& key, const char* present_name,
          const char* value_name, const std::optional<std::string>& value,
          std::vector<Status>& failures) {
  // Failures are collected, not returned: the caller only logs them, and activation goes on.
  failures.push_back(p.WriteRegistryString(root, key, present_name, value ? "1" : "0"));
  if (value) failures.push_back(p.WriteRegistryString(root, key, value_name, *value));
}

std::optional<std::string> Kept(Platform& p, RegistryRoot root, const std::string& key,
                                const char* present_name, const char* value_name) {
  // Any flag but "1", a missing one included, means the value was absent. A flag of "1" whose
  // value is gone reads as an empty string.
  if (p.ReadRegistryString(root, key, present_name) != "1") return std::nullopt;
  return p.ReadRegistryString(root, key, value_name).value_or("");
}

}  // namespace

ScreensaverSetting ReadScreensaverSetting(Platform& p) {
  return {p.ReadRegistryString(kUser, kDesktopKey, kScreensaverPathValue),
          p.ReadRegistryString(kUser, kDesktopKey, kScreenSaveActiveValue)};
}

bool ScreensaverSetByPolicy(Platform& p) {
  for (RegistryRoot root : {RegistryRoot::kCurrentUser, RegistryRoot::kLocalMachine}) {
    for (const char* value : {kScreensaverPathValue, kScreenSaveActiveValue}) {
      if (p.ReadRegistryString(root, kDesktopPolicyKey, value)) return true;
    }
  }
  return false;
}

bool NamesOneOf(const std::string& setting, const std::vector<std::string>& names) {
  const std::string folded = FoldPathCase(setting);
  // An empty setting never matches, even when `names` holds an empty string.
  return !setting.empty() && std::any_of(names.begin(), names.end(), [&](const std::string& n) {
           return FoldPathCase(n) == folded;
         });
}

Status ActivateScreensaver(Platform& p, const std::string& path,
                           const std::vector<std::string>& own_names, RegistryRoot record_root,
                           const std::string& record_key) {
  const ScreensaverSetting before = ReadScreensaverSetting(p);
  // Only the flag's presence counts, whatever it says, so a second installation over the first
  // leaves the first kept setting in place.
  const bool kept_already =
      p.ReadRegistryString(record_root, record_key, kRecordPreviousPathPresentValue).has_value();
  if (!kept_already && !NamesOneOf(before.path.value_or(""), own_names)) {
    std::vector<Status> failures;
    Keep(p, record_root, record_key, kRecordPreviousPathPresentValue, kRecordPreviousPathValue,
         before.path, failures);
    Keep(p, record_root, record_key, kRecordPreviousActivePresentValue,
         kRecordPreviousActiveValue, before.active, failures);
    for (const Status& s : failures) Log().IfFailed("keep the screensaver setting it replaces", s);
  }
  // The switch is turned on before the path is written. The first failing write is returned, and
  // running programs are then not told.
  if (Status on = p.WriteRegistryString(kUser, kDesktopKey, kScreenSaveActiveValue, "1"); !on) {
    return on;
  }
  if (Status set = p.WriteRegistryString(kUser, kDesktopKey, kScreensaverPathValue, path); !set) {
    return set;
  }
  p.NotifyScreensaverActive(true);
  return Status::Ok();
}

std::optional<ScreensaverSetting> KeptPreviousSetting(Platform& p, RegistryRoot root,
                                                      const std::string& record_key) {
  if (!p.ReadRegistryString(root, record_key, kRecordPreviousPathPresentValue)) return std::nullopt;
  ScreensaverSetting kept;
  kept.path = Kept(p, root, record_key, kRecordPreviousPathPresentValue, kRecordPreviousPathValue);
  kept.active =
      Kept(p, root, record_key, kRecordPreviousActivePresentValue, kRecordPreviousActiveValue);
  return kept;
}

}  // namespace lumiset
