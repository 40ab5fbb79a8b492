#pragma once

#include <cstdint>
#include <string>

#include "package/install_model.h"

namespace lumiset {

// The four setup options of the welcome page: the package's defaults, then
// the command line's switches, then the user's ticks.
struct SetupChoices {
  bool set_as_default = true;
  bool start_menu_entry = false;
  bool open_display_properties = false;
  bool desktop_icon = false;
};

// How this run goes, as start-up settles it from the package's defaults and
// the command line; the one writer is ParseRunOptions.
struct RunOptions {
  bool quiet = false;            // /q: no wizard pages
  bool uninstall = false;        // /u
  bool show_pages = true;        // progress and final pages, the uninstaller's report (/f /f-)
  bool no_interaction = false;   // /n: nobody answers, so nothing ever waits for a person
  bool show_help = false;        // /? /h
  bool themed_look = false;      // /x, /w
  // Where the installation goes: the machine's folders or the user's own,
  // and for the machine whether its links and record are every user's
  // (/allusers, or a run as the system account). `scope_reason` says why,
  // for the log; `scope_refused`: /allusers in a package for one user, and
  // nothing may change.
  InstallScope scope = InstallScope::kMachine;
  bool all_users = false;
  bool scope_refused = false;
  std::string scope_reason;
  bool set_as_default_explicit = false;  // /d given on the command line
  std::string log_path;          // /log=PATH; empty for none
  SetupChoices choices;
};

// What a run shows and who it may ask, settled here once from its options:
// every front end asks this, none reads the switches for it.
struct RunShape {
  bool wizard = true;      // the welcome, information and licence pages (not /q)
  bool progress = true;    // the progress page; without it nothing is shown while the
                           // work runs (/q, /f-)
  bool final_page = true;  // the completed, error or interrupted page and the
                           // uninstaller's report: shown pages (/f), and someone to
                           // close them (not /n)
  bool may_ask = true;     // a prompt may wait for a person (not /n)
};

inline RunShape ShapeOf(const RunOptions& o) {
  return {!o.quiet, o.show_pages, o.show_pages && !o.no_interaction, !o.no_interaction};
}

}  // namespace lumiset
