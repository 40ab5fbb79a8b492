/*
 * Turns a Windows command line into run options and a run mode. ArgumentsOf drops the program's
 * path. TakeLogSwitch removes the /log= argument. ParseRunOptions then finds switches by substring
 * search in the lower-cased rest, so order on the command line does not matter, only the order of
 * tests. DecideScope fills the scope fields, and DecideRunMode combines the options with whether a
 * copy exists.
 */
#include "setup/switches.h"

#include <algorithm>

#include "base/text.h"

namespace lumiset {

std::string ArgumentsOf(std::string_view command_line) {
  size_t i = 0;
  // A quoted program path ends at the next quote; with no closing quote, the whole line is the
  // path and the arguments are empty. For "\"C:\\a b\\s.exe\" /q", i stops after the quote, the
  // blank is skipped, and "/q" is returned.
  if (!command_line.empty() && command_line[0] == '"') {
    const size_t close = command_line.find('"', 1);
    i = close == std::string_view::npos ? command_line.size() : close + 1;
  } else {
    while (i < command_line.size() && command_line[i] != ' ' && command_line[i] != '\t') ++i;
  }
  while (i < command_line.size() && (command_line[i] == ' ' || command_line[i] == '\t')) ++i;
  return std::string(command_line.substr(i));
}

std::string TakeLogSwitch(std::string& arguments) {
  static constexpr std::string_view kLogSwitch = "/log=";
  // The position found in the lowered copy is used as an index into the original arguments.
  const size_t at = AsciiLower(arguments).find(kLogSwitch);
  if (at == std::string::npos) return {};
  size_t erase_from = at;
  size_t begin = at + kLogSwitch.size();
  // Quoted either around the path (/log="C:\My Logs\x.log") or around the
  // whole switch ("/log=C:\My Logs\x.log"), as a program starting this one
  // with an argument list writes it.
  const bool switch_quoted = at > 0 && arguments[at - 1] == '"';
  const bool path_quoted = !switch_quoted && begin < arguments.size() && arguments[begin] == '"';
  // With the switch quoted, the erase starts at that opening quote. For `/q "/log=C:\My
  // Logs\x.log" /n`, at is 4 and erase_from 3; the path runs to the closing quote and the
  // arguments become `/q  /n`.
  if (switch_quoted) erase_from = at - 1;
  if (path_quoted) ++begin;
  size_t end;
  size_t resume;
  if (switch_quoted || path_quoted) {
    // A missing closing quote takes the path to the end of the arguments.
    end = std::min(arguments.find('"', begin), arguments.size());
    resume = std::min(end + 1, arguments.size());
  } else {
    end = begin;
    while (end < arguments.size() && arguments[end] != ' ' && arguments[end] != '\t') ++end;
    resume = end;
  }
  std::string path = arguments.substr(begin, end - begin);
  // Only the switch and its quotes are erased; the blanks around it stay.
  arguments.erase(erase_from, resume - erase_from);
  return path;
}

void DecideScope(bool current_user, bool all_users, PackageScope package_scope,
                 const MachineFacts& facts, RunOptions& o) {
  const auto set = [&](InstallScope scope, bool every_user, std::string why) {
    o.scope = scope;
    o.all_users = every_user;
    o.scope_reason = std::move(why);
  };
  // The order of these branches sets precedence: /currentuser wins over /allusers, and any switch
  // wins over the system account and the package's scope.
  if (current_user) {
    // Any package can be placed for one user: a machine package still runs
    // with the rights its manifest asks for, and writes only the user's.
    set(InstallScope::kPerUser, false, "/currentuser");
  } else if (all_users && package_scope == PackageScope::kUser) {
    set(InstallScope::kPerUser, false,
        "/allusers, which this package refuses: it installs for one user only");
    // Scope fields are still filled, with a per-user scope, so the log has a reason; DecideRunMode
    // turns this flag into kRefused.
    o.scope_refused = true;
  } else if (all_users) {
    set(InstallScope::kMachine, true, "/allusers");
  } else if (package_scope == PackageScope::kUser) {
    set(InstallScope::kPerUser, false, "the package installs for one user");
  } else if (facts.system_account) {
    set(InstallScope::kMachine, true, "the system account runs it");
  } else if (package_scope == PackageScope::kBoth) {
    // A package for either scope given to an elevated run gets the machine, but without every
    // user's links and record.
    if (facts.elevated) {
      set(InstallScope::kMachine, false,
          "the package installs for either, and an administrator runs it");
    } else {
      set(InstallScope::kPerUser, false,
          "the package installs for either, and it runs without administrator rights");
    }
  } else {
    set(InstallScope::kMachine, false, "the package installs for the machine");
  }
}

RunOptions ParseRunOptions(std::string_view args, const PackageDefaults& defaults,
                           const MachineFacts& facts) {
  // Substring search: "/d" also matches inside "/d-", hence the off switch is tested after the on
  // one.
  auto has = [args](std::string_view text) { return args.find(text) != std::string_view::npos; };
  RunOptions o;
  o.choices.open_display_properties = defaults.open_display_properties;
  o.choices.start_menu_entry = defaults.start_menu_entry;
  o.choices.desktop_icon = defaults.desktop_icon;
  if (has("/q")) {
    o.quiet = true;
    o.show_pages = false;
    // A quiet run never opens the display properties, whatever the package's default.
    o.choices.open_display_properties = false;
  }
  if (has("/u")) {
    o.uninstall = true;
    o.show_pages = false;
  }
  struct Pair {
    std::string_view on;
    std::string_view off;
    bool* flag;
  };
  const Pair pairs[] = {
      {"/d", "/d-", &o.choices.set_as_default},
      {"/p", "/p-", &o.choices.open_display_properties},
      {"/m", "/m-", &o.choices.start_menu_entry},
      {"/s", "/s-", &o.choices.desktop_icon},
      {"/f", "/f-", &o.show_pages},
      {"/x", "/w", &o.themed_look},
  };
  for (const Pair& pair : pairs) {
    if (has(pair.on)) *pair.flag = true;
    // When both forms appear, the off form wins because it is tested last.
    if (has(pair.off)) *pair.flag = false;
  }
  // "/d" alone: "/d-" also holds "/d".
  o.set_as_default_explicit = has("/d") && !has("/d-");
  if (has("/n")) o.no_interaction = true;
  DecideScope(has("/currentuser"), has("/allusers"), defaults.scope, facts, o);
  if (has("/?") || has("/h")) o.show_help = true;
  return o;
}

// The tests run in order of priority: help, then a refused scope, then uninstall, then detection.
// With /u and no copy found, the run simply closes.
RunMode DecideRunMode(const RunOptions& o, const PackageDefaults& defaults, bool copy_exists) {
  if (o.show_help) return RunMode::kHelp;
  // The package's detection option is about the page that offers to remove
  // an earlier copy; /u asks for the removal itself.
  if (o.scope_refused) return RunMode::kRefused;
  if (o.uninstall) return copy_exists ? RunMode::kUninstall : RunMode::kClose;
  if (!defaults.detect_existing || !copy_exists) return RunMode::kInstall;
  // A quiet run never stops to ask about an existing copy; it installs over it.
  if (o.quiet) return RunMode::kInstall;
  return RunMode::kAskExisting;
}

}  // namespace lumiset
