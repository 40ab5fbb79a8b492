/*
 * Turns -D NAME=VALUE arguments into a Defines set and substitutes ${NAME}, ${env:NAME} and $${ in
 * manifest strings. DefinesFrom passes each argument through ParseDefine, which splits at the
 * first "=" and checks the name with IsDefineName; a later argument with the same name overwrites
 * an earlier one. ExpandDefines scans left to right for "$", copies the text between, and appends
 * each value as it is without scanning it again, so a value holding "${X}" stays literal. Both
 * keep names within kMaxDefineNameBytes and results within kMaxExpandedBytes.
 */
#include "manifest/defines.h"

namespace lumipack {
namespace {

// The marker inside ${...} that sends the lookup to the environment callback instead of the -D
// values.
constexpr std::string_view kEnvironmentPrefix = "env:";

// Digits, "." and "-" may follow but cannot start a name, so "${1}" and "${-x}" are refused as
// malformed.
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool IsNamePart(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

}  // namespace

bool IsDefineName(std::string_view name) {
  if (name.empty() || name.size() > kMaxDefineNameBytes || !IsNameStart(name[0])) return false;
  for (char c : name) {
    if (!IsNamePart(c)) return false;
  }
  return true;
}

Result<std::pair<std::string, std::string>> ParseDefine(std::string_view text) {
  // Only the first "=" splits, so "A=b=c" gives name "A" and value "b=c"; "A=" gives an empty
  // value, which is accepted.
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    return Status::Failure("'" + std::string(text) + "' is not NAME=VALUE");
  }
  const std::string_view name = text.substr(0, equals);
  if (!IsDefineName(name)) {
    return Status::Failure("'" + std::string(name) +
                           "' is not a name: a letter or _, then letters, digits, _, . or -, "
                           "at most " +
                           std::to_string(kMaxDefineNameBytes) + " bytes");
  }
  const std::string_view value = text.substr(equals + 1);
  if (value.size() > kMaxExpandedBytes) {
    return Status::Failure("the value of " + std::string(name) + " is longer than " +
                           std::to_string(kMaxExpandedBytes) + " bytes");
  }
  return std::make_pair(std::string(name), std::string(value));
}

Result<Defines> DefinesFrom(
    const std::vector<std::string>& texts,
    std::function<std::optional<std::string>(const std::string&)> environment) {
  Defines defines;
  for (const std::string& text : texts) {
    Result<std::pair<std::string, std::string>> define = ParseDefine(text);
    if (!define) return define.status();
    // Map assignment, not insert, so for duplicate names the last argument wins.
    defines.values[define->first] = define->second;
  }
  defines.environment = std::move(environment);
  return defines;
}

Result<std::string> ExpandDefines(std::string_view text, const Defines& defines) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t dollar = text.find('$', i);
    if (dollar == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, dollar - i));
    const std::string_view rest = text.substr(dollar);
    // The escape is tested before "${" so that "$${A}" yields "${A}" and scanning resumes at "A",
    // copying "A}" as plain text.
    if (rest.starts_with("$${")) {
      out.append("${");
      i = dollar + 3;
    } else if (rest.starts_with("${")) {
      // The first "}" after "${" closes the reference; "close" counts from the "$", which is why
      // the resume point below is dollar + close + 1.
      const size_t close = rest.find('}');
      if (close == std::string_view::npos) {
        return Status::Failure("has a ${ without its } (write $${ for a literal ${)");
      }
      // For "${env:HOME}", inside is "env:HOME" and the name looked up is "HOME".
      const std::string_view inside = rest.substr(2, close - 2);
      const bool from_environment = inside.starts_with(kEnvironmentPrefix);
      const std::string_view name =
          from_environment ? inside.substr(kEnvironmentPrefix.size()) : inside;
      if (!IsDefineName(name)) {
        // The bad text is cut to kMaxDefineNameBytes so a long malformed reference cannot swell
        // the message.
        return Status::Failure("has ${" + std::string(inside).substr(0, kMaxDefineNameBytes) +
                               "}, which does not hold a name (write $${ for a literal ${)");
      }
      std::optional<std::string> value;
      if (from_environment) {
        // With no environment callback, value stays empty and the reference fails as an unset
        // variable.
        if (defines.environment) value = defines.environment(std::string(name));
        if (!value) {
          return Status::Failure("uses ${env:" + std::string(name) + "}, but the environment " +
                                 "variable " + std::string(name) + " is not set");
        }
      } else {
        auto it = defines.values.find(std::string(name));
        if (it == defines.values.end()) {
          return Status::Failure("uses ${" + std::string(name) + "}, which is not defined (give " +
                                 "-D " + std::string(name) + "=VALUE)");
        }
        value = it->second;
      }
      // Written as a subtraction so no size sum can overflow; min clamps to 0 when out is already
      // past the limit. With out at 65530 bytes, a 10-byte value fails because 10 > 65536 - 65530
      // = 6.
      if (value->size() > kMaxExpandedBytes - std::min(out.size(), kMaxExpandedBytes)) {
        return Status::Failure("is longer than " + std::to_string(kMaxExpandedBytes) +
                               " bytes with its variables replaced");
      }
      out.append(*value);
      i = dollar + close + 1;
    } else {
      // A "$" not followed by "{" stands for itself: "$5" stays "$5".
      out.push_back('$');
      i = dollar + 1;
    }
  }
  // Catches literal text that is too long by itself, which the per-value check above never sees.
  if (out.size() > kMaxExpandedBytes) {
    return Status::Failure("is longer than " + std::to_string(kMaxExpandedBytes) +
                           " bytes with its variables replaced");
  }
  return out;
}

}  // namespace lumipack
