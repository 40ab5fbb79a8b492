/*
 * Builds a JSON Schema object for the manifest from the reader's key and table lists. The
 * top-level object and each table from ManifestTables are closed objects, so unknown keys fail.
 * Each key from ManifestKeys is then placed under its table, or at the top when TableOf gives
 * none, with a value schema picked by its KeyType plus its description. Tables are added before
 * keys because a key's slot is reached through its table's "properties", and indexing a table not
 * yet made would create a plain object without "additionalProperties": false.
 */
#include "manifest/manifest_schema.h"

#include <cctype>
#include <cstdint>
#include <string>

#include "manifest/manifest_keys.h"
#include "text/language.h"

namespace lumipack {
namespace {

using nlohmann::json;

constexpr const char* kDraft = "https://json-schema.org/draft/2020-12/schema";

// A whole number from 0 to `max` inclusive; Integer(UINT16_MAX) accepts 0 through 65535.
json Integer(uint64_t max) { return {{"type", "integer"}, {"minimum", 0}, {"maximum", max}}; }

// A string with a variable in it, which only the build can check.
json WithVariable() { return {{"type", "string"}, {"pattern", "\\$\\{"}}; }

// The reader takes language names in any letter case; JSON Schema patterns
// have no flag for that, so each letter becomes a class.
std::string AnyCase(std::string_view word) {
  std::string pattern;
  for (char c : word) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Characters with no case stay as they are; "ab1" becomes "[Aa][Bb]1".
    pattern += upper == lower ? std::string(1, c) : std::string{'[', upper, lower, ']'};
  }
  return pattern;
}

// Exactly one of `names`, which is case-sensitive unlike languages, or any string holding a
// variable.
json Fixed(std::initializer_list<const char*> names) {
  return {{"anyOf", json::array({{{"enum", names}}, WithVariable()})}};
}

json ValueSchema(KeyType type) {
  switch (type) {
    case KeyType::kText:
      return {{"type", "string"}};
    case KeyType::kPath:
      return {{"type", "string"}, {"minLength", 1}};
    case KeyType::kFlag:
      // Booleans or numbers up to 65535, matching the writer, which writes 0 and 1 as false and
      // true and larger values as numbers.
      return {{"anyOf", json::array({{{"type", "boolean"}}, Integer(UINT16_MAX)})}};
    case KeyType::kColour:
      // A "#RRGGBB" string, a 32-bit integer such as the writer's 0x-prefixed hex, or a string
      // holding a variable.
      return {{"anyOf", json::array({{{"type", "string"}, {"pattern", "^#[0-9A-Fa-f]{6}$"}},
                                     Integer(UINT32_MAX), WithVariable()})}};
    case KeyType::kLanguage: {
      json names = json::array();
      std::string pattern;
      // The loop includes kLastLanguage. The enum lists the exact names, and the pattern joins
      // every name made case-blind with "|", anchored so that only a whole name matches.
      for (uint16_t i = 0; i <= kLastLanguage; ++i) {
        names.push_back(std::string(LanguageName(i)));
        pattern += (i == 0 ? "" : "|") + AnyCase(LanguageName(i));
      }
      return {{"anyOf", json::array({{{"enum", names}},
                                     {{"type", "string"}, {"pattern", "^(" + pattern + ")$"}},
                                     Integer(UINT16_MAX), WithVariable()})}};
    }
    case KeyType::kArch:
      return Fixed({"x86", "x64", "auto"});
    case KeyType::kCompression:
      return Fixed({"best", "fast"});
    case KeyType::kScope:
      return Fixed({"machine", "user", "both"});
    case KeyType::kUninstaller:
      return {{"anyOf", json::array({{{"type", "string"}, {"minLength", 1}},
                                     {{"type", "boolean"}}})}};
    case KeyType::kNumber16:
      return Integer(UINT16_MAX);
    case KeyType::kPair:
      return {{"type", "array"}, {"items", Integer(UINT32_MAX)}, {"minItems", 2}, {"maxItems", 2}};
    case KeyType::kNumbers:
      return {{"type", "array"}, {"items", Integer(UINT16_MAX)}, {"minItems", 4}, {"maxItems", 4}};
    case KeyType::kTexts:
      return {{"type", "array"},
              {"items", {{"type", "string"}}},
              {"minItems", 4},
              {"maxItems", 4}};
    case KeyType::kTextList:
      return {{"type", "array"}, {"items", {{"type", "string"}}}, {"minItems", 0}};
    case KeyType::kVersionText:
      return {{"type", "string"}};
  }
  // Reached only for a value outside the listed enumerators; an empty schema accepts any value.
  return json::object();
}

// A closed object whose "properties" start empty and are filled by ManifestSchema.
json Object() {
  return {{"type", "object"}, {"additionalProperties", false}, {"properties", json::object()}};
}

}  // namespace

json ManifestSchema() {
  json schema = {{"$schema", kDraft},
                 {"title", "lumipack manifest"},
                 {"description",
                  "The settings of one screensaver installer. Strings may use ${NAME} (from "
                  "-D NAME=VALUE) and ${env:NAME}; $${ is a literal ${."}};
  // Merges the closed-object fields into the root, next to $schema, title and description.
  schema.update(Object());
  for (std::string_view table : ManifestTables()) {
    json object = Object();
    if (std::string_view d = TableDescription(table); !d.empty()) {
      object["description"] = std::string(d);
    }
    schema["properties"][std::string(table)] = object;
  }
  for (const ManifestKey& key : ManifestKeys()) {
    json value = ValueSchema(key.type);
    value["description"] = std::string(key.description);
    const std::string_view table = TableOf(key.name);
    // Keys with no table go straight into the root's properties.
    json& properties =
        table.empty() ? schema["properties"] : schema["properties"][std::string(table)]["properties"];
    properties[std::string(LeafOf(key.name))] = value;
  }
  return schema;
}

}  // namespace lumipack
