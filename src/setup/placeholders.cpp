/*
 * Fills the placeholders of a package's texts with the company, the title and the screensaver's
 * folder and path for one install scope. PlaceholderValuesOf builds these values through an
 * InstallModel. ExpandPlaceholders walks the text once and hands each braced name to ValueOf,
 * which maps it through PlaceholderNamed to one of the values. An expansion that grows past
 * kMaxExpandedText leaves the text as it was.
 */
#include "setup/placeholders.h"

#include <optional>
#include <string_view>

#include "package/placeholder_names.h"

namespace lumiset {
namespace {

std::string_view ValueOf(std::string_view name, const PlaceholderValues& values) {
  const std::optional<Placeholder> placeholder = PlaceholderNamed(name);
  // A name that PlaceholderNamed does not recognise, the empty one included, yields the marker
  // text.
  if (!placeholder) return "##UNKNOWN##";
  switch (*placeholder) {
    case Placeholder::kCompanyName:
      return values.company;
    case Placeholder::kTitle:
      return values.title;
    case Placeholder::kDestFolder:
      return values.dest_folder;
    case Placeholder::kInstalledScrPath:
      // kInstalledScrPath leaves the switch so that the return after it serves that case, and
      // every path returns a value.
      break;
  }
  return values.installed_scr_path;
}

}  // namespace

PlaceholderValues PlaceholderValuesOf(const PackageInfo& package, const MachineFacts& facts,
                                      InstallScope scope) {
  const InstallModel model(package.company, package.title, package.scr_file_name, scope, false,
                           FoldersOf(facts));
  return {package.company, package.title, model.ScreensaverFolder(), model.ScreensaverPath()};
}

void ExpandPlaceholders(std::string& text, const PlaceholderValues& values) {
  // A text with no "{" is returned at once, without being copied.
  if (text.find('{') == std::string::npos) return;
  std::string result;
  result.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find('{', i);
    if (open == std::string::npos) {
      result.append(text, i, std::string::npos);
      break;
    }
    result.append(text, i, open - i);
    const size_t close = text.find('}', open + 1);
    // An unclosed "{" takes the rest of the text as its name: in "ab{xy", the name is "xy" and the
    // scan ends.
    const size_t name_end = close == std::string::npos ? text.size() : close;
    const std::string_view name(text.data() + open + 1, name_end - open - 1);
    // A name longer than kMaxPlaceholderName is not looked up.
    result += name.size() > kMaxPlaceholderName ? "##UNKNOWN##" : ValueOf(name, values);
    // The return comes before the move, so the caller's text keeps its original content.
    if (result.size() > kMaxExpandedText) return;
    i = close == std::string::npos ? text.size() : close + 1;
  }
  text = std::move(result);
}

}  // namespace lumiset
