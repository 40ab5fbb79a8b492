#include "ui/resource_bundle_win.h"

namespace lumiset {

// Finds the named resource of the bundle type, locks its bytes, and hands them with their size to
// ResourceBundle::Inflate. A resource that is not found or cannot be locked gives nullopt.
std::optional<ResourceBundle> LoadResourceBundle(HINSTANCE instance, const wchar_t* name) {
  HRSRC found = FindResourceW(instance, name, MAKEINTRESOURCEW(ResourceBundle::kResourceType));
  if (!found) return std::nullopt;
  HGLOBAL loaded = LoadResource(instance, found);
  const auto* data = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
  if (!data) return std::nullopt;
  return ResourceBundle::Inflate({data, SizeofResource(instance, found)});
}

}  // namespace lumiset
