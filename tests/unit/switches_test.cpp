/*
 * Tests the command-line switch layer: ArgumentsOf cuts the program path off a command line,
 * TakeLogSwitch removes /log=PATH, and ParseRunOptions turns the lower-cased rest, the package
 * defaults and the machine facts into RunOptions. ShapeOf and DecideRunMode then read those
 * options, with the defaults and whether a copy is installed, to choose what the run shows and
 * which mode it enters. The Parse helper lower-cases first, as ParseRunOptions is given
 * lower-cased text throughout.
 */
#include "setup/switches.h"

#include <gtest/gtest.h>

#include "setup/startup.h"
#include "base/text.h"

namespace lumiset {
namespace {

// Package defaults chosen so that every switch visibly changes something.
PackageDefaults Defaults() {
  // Display properties and menu entry on, desktop icon off, so /p-, /m- and /s each flip a visible
  // value.
  PackageDefaults d;
  d.open_display_properties = true;
  d.start_menu_entry = true;
  d.desktop_icon = false;
  return d;
}

RunOptions Parse(std::string_view args, const MachineFacts& facts = {}) {
  // The lowering here is what lets the uppercase rows such as "/Q" and "/H" match.
  return ParseRunOptions(AsciiLower(args), Defaults(), facts);
}

struct SwitchCase {
  const char* args;
  int32_t quiet, uninstall, screens, as_default, display, start_menu, desktop, xp, help;
};

TEST(Switches, FixedOrderOfSubstringTests) {
  // Switches are found by substring, not by token: "c:/home/uninstall" holds "/h" and "/u", so it
  // asks for help and uninstall, while "/qfp" holds only "/q". /q hides pages and turns display
  // properties off, /f brings pages back, /u hides them, and a minus form beats the plain one in
  // either order, as /d- over /d and /w over /x.
  const SwitchCase cases[] = {
      // args             q  u  scr def disp menu desk xp help
      {"",                0, 0, 1,  1,  1,   1,   0,   0, 0},
      {"/q",              1, 0, 0,  1,  0,   1,   0,   0, 0},
      {"/Q",              1, 0, 0,  1,  0,   1,   0,   0, 0},
      {"/q /d-",          1, 0, 0,  0,  0,   1,   0,   0, 0},
      {"/d-",             0, 0, 1,  0,  1,   1,   0,   0, 0},
      {"/d /d-",          0, 0, 1,  0,  1,   1,   0,   0, 0},
      {"/d- /d",          0, 0, 1,  0,  1,   1,   0,   0, 0},
      {"/q /f /p",        1, 0, 1,  1,  1,   1,   0,   0, 0},
      {"/u",              0, 1, 0,  1,  1,   1,   0,   0, 0},
      {"/u /f",           0, 1, 1,  1,  1,   1,   0,   0, 0},
      {"/f-",             0, 0, 0,  1,  1,   1,   0,   0, 0},
      {"/p- /m- /s",      0, 0, 1,  1,  0,   0,   1,   0, 0},
      {"/s-",             0, 0, 1,  1,  1,   1,   0,   0, 0},
      {"/x",              0, 0, 1,  1,  1,   1,   0,   1, 0},
      {"/x /w",           0, 0, 1,  1,  1,   1,   0,   0, 0},
      {"/w /x",           0, 0, 1,  1,  1,   1,   0,   0, 0},
      {"/?",              0, 0, 1,  1,  1,   1,   0,   0, 1},
      {"/H",              0, 0, 1,  1,  1,   1,   0,   0, 1},
      {"c:/home/uninstall", 0, 1, 0, 1, 1,   1,   0,   0, 1},
      {"/qfp",            1, 0, 0,  1,  0,   1,   0,   0, 0},
  };
  for (const SwitchCase& c : cases) {
    const RunOptions o = Parse(c.args);
    EXPECT_EQ(o.quiet, c.quiet) << c.args;
    EXPECT_EQ(o.uninstall, c.uninstall) << c.args;
    EXPECT_EQ(o.show_pages, c.screens) << c.args;
    EXPECT_EQ(o.choices.set_as_default, c.as_default) << c.args;
    EXPECT_EQ(o.choices.open_display_properties, c.display) << c.args;
    EXPECT_EQ(o.choices.start_menu_entry, c.start_menu) << c.args;
    EXPECT_EQ(o.choices.desktop_icon, c.desktop) << c.args;
    EXPECT_EQ(o.themed_look, c.xp) << c.args;
    EXPECT_EQ(o.show_help, c.help) << c.args;
  }
}

TEST(Switches, ArgumentsFollowTheProgramPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"\"C:\\My Files\\Setup.exe\" /q /f", "/q /f"},
      {"C:\\Setup.exe   /u", "/u"},
      {"Setup.exe", ""},
      {"\"C:\\unterminated /q", ""},
      {"\"a.exe\"/q", "/q"},
      {"", ""},
  };
  // The path ends at its closing quote or, unquoted, at the first space, and spaces before the
  // arguments are dropped; an unterminated quote swallows the line, leaving no arguments.
  for (auto [line, args] : cases) EXPECT_EQ(ArgumentsOf(line), args) << line;
}

TEST(Switches, NoInteractionIsASwitchOfItsOwn) {
  const std::pair<const char*, int32_t> cases[] = {
      {"/q /n", 1}, {"/N", 1}, {"/q", 0}, {"/u /f", 0}, {"", 0},
  };
  // /n alone sets no_interaction; /q does not imply it.
  for (auto [args, expected] : cases) EXPECT_EQ(Parse(args).no_interaction, expected) << args;
}

TEST(Switches, AllUsersByTheSwitchOrTheSystemAccount) {
  MachineFacts system;
  system.system_account = true;
  EXPECT_FALSE(Parse("/q").all_users);
  EXPECT_TRUE(Parse("/q /ALLUSERS").all_users);
  EXPECT_TRUE(Parse("/q", system).all_users);
  // "/d" alone asks for the activation by name; "/d-" does not.
  EXPECT_TRUE(Parse("/q /allusers /d").set_as_default_explicit);
  EXPECT_FALSE(Parse("/q /allusers /d-").set_as_default_explicit);
  EXPECT_FALSE(Parse("/q /allusers").set_as_default_explicit);
}

// The scope from the package's, the switches and the run's rights, first
// matching row of the rules.
TEST(Switches, TheScopeFromThePackageTheSwitchesAndTheRights) {
  constexpr auto kMachine = InstallScope::kMachine;
  constexpr auto kUser = InstallScope::kPerUser;
  struct Case {
    const char* args;
    PackageScope package;
    bool elevated;
    bool system_account;
    InstallScope scope;
    bool all_users;
    bool refused;
  };
  // A machine package installs for the machine unless /currentuser; one for both follows
  // elevation, /allusers or the system account; a user-only package always installs per user and
  // is refused only when /allusers comes without /currentuser.
  const Case cases[] = {
      // Packages made before scopes install for the machine, as before.
      {"/q", PackageScope::kMachine, true, false, kMachine, false, false},
      {"/q", PackageScope::kMachine, false, false, kMachine, false, false},
      {"/q /allusers", PackageScope::kMachine, true, false, kMachine, true, false},
      {"/q /CurrentUser", PackageScope::kMachine, true, false, kUser, false, false},
      {"/q", PackageScope::kMachine, true, true, kMachine, true, false},
      // One for either follows the rights.
      {"/q", PackageScope::kBoth, true, false, kMachine, false, false},
      {"/q", PackageScope::kBoth, false, false, kUser, false, false},
      {"/q", PackageScope::kBoth, true, true, kMachine, true, false},
      {"/q /allusers", PackageScope::kBoth, false, false, kMachine, true, false},
      {"/q /currentuser", PackageScope::kBoth, true, false, kUser, false, false},
      // One for a single user refuses the machine, whoever asks.
      {"/q", PackageScope::kUser, true, false, kUser, false, false},
      {"/q", PackageScope::kUser, true, true, kUser, false, false},
      {"/q /allusers", PackageScope::kUser, true, false, kUser, false, true},
      {"/q /allusers /currentuser", PackageScope::kUser, true, false, kUser, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.args) + ", package " + std::string(ScopeName(c.package)) +
                 (c.elevated ? ", elevated" : "") + (c.system_account ? ", system" : ""));
    MachineFacts facts;
    facts.elevated = c.elevated;
    facts.system_account = c.system_account;
    PackageDefaults defaults = Defaults();
    defaults.scope = c.package;
    const RunOptions o = ParseRunOptions(AsciiLower(c.args), defaults, facts);
    EXPECT_EQ(o.scope, c.scope);
    EXPECT_EQ(o.all_users, c.all_users);
    EXPECT_EQ(o.scope_refused, c.refused);
    // Every decision records a reason, whichever row chose it.
    EXPECT_FALSE(o.scope_reason.empty());
    // Neither switch holds a one-letter switch of ours.
    EXPECT_FALSE(o.uninstall);
    EXPECT_FALSE(o.show_help);
    // Even with an installed copy, DecideRunMode gives kRefused for exactly the refused rows.
    EXPECT_EQ(DecideRunMode(o, defaults, true) == RunMode::kRefused, c.refused);
  }
}

// What each combination shows and who may be asked, decided in one place.
TEST(Switches, TheRunsShapeFollowsTheDeploymentCombinations) {
  struct Case {
    const char* args;
    bool wizard, progress, final_page, may_ask;
  };
  // /q hides the wizard, progress and final page; /f brings back progress and the final page; /n
  // forbids asking and drops the final page; /f- keeps the wizard but drops progress.
  const Case cases[] = {
      {"", true, true, true, true},
      {"/q", false, false, false, true},
      {"/q /n", false, false, false, false},
      {"/q /f /n", false, true, false, false},  // silent with progress
      {"/q /f", false, true, true, true},
      {"/f- /n", true, false, false, false},
  };
  for (const Case& c : cases) {
    const RunShape shape = ShapeOf(Parse(c.args));
    EXPECT_EQ(shape.wizard, c.wizard) << c.args;
    EXPECT_EQ(shape.progress, c.progress) << c.args;
    EXPECT_EQ(shape.final_page, c.final_page) << c.args;
    EXPECT_EQ(shape.may_ask, c.may_ask) << c.args;
  }
}

// /log=PATH leaves the arguments whole before the other switches are looked
// for, so a path holding "/q" or "/u" never turns into those switches.
TEST(Switches, LogSwitchIsTakenOutWithItsPath) {
  struct Case {
    const char* args;
    const char* path;
    const char* rest;
  };
  // The path may be quoted, ending at its closing quote, or bare, ending at the next space; an
  // open quote takes the rest, a quote before /log goes with the switch, the switch name matches
  // in any case, and the surrounding spaces stay.
  const Case cases[] = {
      {"/q /log=C:\\logs\\setup.log", "C:\\logs\\setup.log", "/q "},
      {"/LOG=\"C:\\My Logs\\a.log\" /q", "C:\\My Logs\\a.log", " /q"},
      {"/log=c:/u/q.txt /f", "c:/u/q.txt", " /f"},
      {"/log=\"C:\\open quote", "C:\\open quote", ""},
      {"/q \"/log=C:\\My Logs\\b.log\" /f", "C:\\My Logs\\b.log", "/q  /f"},
      {"/log= /q", "", " /q"},
      {"/q /f", "", "/q /f"},
  };
  for (const Case& c : cases) {
    std::string args = c.args;
    EXPECT_EQ(TakeLogSwitch(args), c.path) << c.args;
    EXPECT_EQ(args, c.rest) << c.args;
  }
  // Once the switch is taken out, the "/u" and "/q" inside c:/u/q.txt are no longer seen.
  std::string args = "/log=c:/u/q.txt";
  TakeLogSwitch(args);
  EXPECT_FALSE(Parse(args).uninstall);
  EXPECT_FALSE(Parse(args).quiet);
}

TEST(RunMode, FirstMatchingRowWins) {
  struct Case {
    int32_t help, detect, uninstall, quiet;
    bool exists;
    RunMode mode;
  };
  // /? wins over everything; /u uninstalls when a copy exists and closes when none does, whatever
  // detect_existing says; otherwise only a detected copy in a non-quiet run asks, and each
  // remaining row installs.
  const Case cases[] = {
      {1, 1, 1, 1, true, RunMode::kHelp},
      // /u removes what it finds, whether or not the package's pages look
      // for an earlier copy.
      {0, 0, 1, 0, true, RunMode::kUninstall},
      {0, 0, 1, 0, false, RunMode::kClose},
      {0, 1, 1, 0, false, RunMode::kClose},
      {0, 0, 0, 0, true, RunMode::kInstall},
      {0, 1, 0, 1, false, RunMode::kInstall},
      {0, 1, 1, 1, true, RunMode::kUninstall},
      {0, 1, 0, 1, true, RunMode::kInstall},
      {0, 1, 0, 0, true, RunMode::kAskExisting},
  };
  for (const Case& c : cases) {
    RunOptions o;
    o.show_help = c.help;
    o.uninstall = c.uninstall;
    o.quiet = c.quiet;
    PackageDefaults d;
    d.detect_existing = c.detect;
    EXPECT_EQ(DecideRunMode(o, d, c.exists), c.mode)
        << c.help << c.detect << c.uninstall << c.quiet << c.exists;
  }
}

TEST(StartupPaths, SystemDir) {
  // The path is lower-cased except for an uppercased drive letter, System32 becomes Sysnative when
  // vista_or_later, a trailing backslash is dropped, and an empty path stays empty.
  EXPECT_EQ(FormSystemDir("C:\\WINDOWS\\System32", true), "C:\\windows\\Sysnative");
  EXPECT_EQ(FormSystemDir("C:\\WINDOWS\\System32", false), "C:\\windows\\system32");
  EXPECT_EQ(FormSystemDir("d:\\winnt\\system32\\", false), "D:\\winnt\\system32");
  EXPECT_EQ(FormSystemDir("", true), "");
}

}  // namespace
}  // namespace lumiset
