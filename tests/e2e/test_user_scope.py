"""Installations of a user's own: a package for one user (or for either,
given /currentuser) puts the screensaver, its uninstaller and its entry in
the user's own folders and hive, makes it active by its full path, and its
uninstaller removes exactly that, bringing back the screensaver it
replaced. The Screen Saver Settings dialog does not list such a file: the
Start-menu link to the uninstaller's /activate makes it active again."""

import pytest

from installers import (SCREENSAVER_SETTING_KEY, Installation, build_installer, read_link,
                        wait_for)

ENTRY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Starfield Screensaver"


class OwnInstallation:
    """Where a per-user installation of the test package lands."""

    def __init__(self, wine):
        self.wine = wine
        self.folder = (wine.user_folder() / "AppData" / "Local" / "Programs" / "Lumiset Samples"
                       / "Starfield")
        self.scr = self.folder / "starfield.scr"
        self.uninstaller = self.folder / "Uninstall.exe"
        self.entry_key = "HKCU\\" + ENTRY
        self.record_key = "HKCU\\Software\\Lumiset Samples\\Starfield\\PerUser"
        programs = wine.user_folder().joinpath("AppData", "Roaming", "Microsoft", "Windows",
                                               "Start Menu", "Programs")
        self.start_menu = programs / "Lumiset Samples" / "Starfield Screensaver"
        self.activate_link = self.start_menu / "Activate Starfield Screensaver.lnk"
        self.settings_link = self.start_menu / "Starfield Screensaver Settings.lnk"

    def setting(self):
        return self.wine.reg_values(SCREENSAVER_SETTING_KEY).get("SCRNSAVE.EXE")


@pytest.fixture(scope="module")
def packages(tmp_path_factory, lumipack, stub, screensaver):
    folder = tmp_path_factory.mktemp("scopes")
    return {scope: build_installer(lumipack, stub, screensaver, folder / scope,
                                   scope=None if scope == "machine" else scope)
            for scope in ("machine", "user", "both")}


def plant_earlier_screensaver(wine):
    """An earlier screensaver of the machine's, active before the install."""
    earlier = wine.drive_c / "windows" / "system32" / "earlier.scr"
    earlier.write_bytes(b"MZ earlier")
    wine.reg_set(SCREENSAVER_SETTING_KEY, "SCRNSAVE.EXE", "C:\\windows\\system32\\earlier.scr")
    return "C:\\windows\\system32\\earlier.scr"


def test_a_user_package_installs_in_the_users_folders_and_uninstalls_whole(wine, packages):
    own = OwnInstallation(wine)
    machine = Installation(wine)
    earlier = plant_earlier_screensaver(wine)
    assert wine.run(packages["user"], "/q") == 0
    assert own.scr.is_file() and own.uninstaller.is_file()
    assert not machine.scr.exists() and not machine.uninstall_folder.exists()
    # Its uninstaller asks for no administrator: the user removes it alone.
    assert b'level="asInvoker"' in own.uninstaller.read_bytes()
    # Active by its full path, as Windows starts a screensaver from anywhere.
    assert own.setting() == wine.windows_path(own.scr)
    entry = wine.reg_values(own.entry_key)
    assert entry["InstallLocation"] == wine.windows_path(own.folder)
    assert entry["DisplayIcon"] == wine.windows_path(own.scr)
    assert not wine.reg_values(machine.uninstall_key)
    # The way back to it, and its settings, from the Start menu.
    folder = wine.windows_path(own.folder)
    assert read_link(own.activate_link) == (wine.windows_path(own.uninstaller),
                                            "Activate Starfield Screensaver", folder, "/activate")
    assert read_link(own.settings_link) == (wine.windows_path(own.scr),
                                            "Starfield Screensaver Settings", folder, "/c")
    assert wine.reg_values(own.record_key)["ScreensaverFile"] == wine.windows_path(own.scr)

    assert wine.run(own.uninstaller, "/q") == 0
    # The uninstaller's copy removes it once it has ended.
    assert wait_for(lambda: not own.folder.parent.exists())
    assert not own.start_menu.parent.exists()
    assert not wine.reg_values(own.entry_key)
    assert not wine.reg_values(own.record_key)
    assert own.setting() == earlier


def test_the_activate_link_makes_it_active_again(wine, packages):
    own = OwnInstallation(wine)
    assert wine.run(packages["user"], "/q") == 0
    earlier = plant_earlier_screensaver(wine)
    assert own.setting() == earlier
    # The link's verb, as the Start menu runs it.
    assert wine.run(own.uninstaller, "/activate") == 0
    assert own.setting() == wine.windows_path(own.scr)
    assert wine.reg_values(SCREENSAVER_SETTING_KEY)["ScreenSaveActive"] == "1"
    # It removed nothing.
    assert own.scr.is_file() and own.uninstaller.is_file()


@pytest.mark.parametrize("switch", ["/currentuser", "/allusers"])
def test_a_package_for_either_goes_where_the_switch_says(wine, packages, switch):
    own = OwnInstallation(wine)
    machine = Installation(wine)
    assert wine.run(packages["both"], "/q", switch) == 0
    for_user = switch == "/currentuser"
    assert own.scr.is_file() == for_user
    assert machine.scr.is_file() == (not for_user)
    assert bool(wine.reg_values(own.entry_key)) == for_user
    assert bool(wine.reg_values(machine.uninstall_key)) == (not for_user)
    if not for_user:
        # Every user's record, in the machine's hive.
        assert wine.reg_values("HKLM\\Software\\Lumiset Samples\\Starfield")


def test_a_user_package_refuses_all_users_and_changes_nothing(wine, packages, tmp_path):
    machine = Installation(wine)
    before = machine.snapshot()
    log = tmp_path / "refused.log"
    log_path = "Z:" + str(log).replace("/", "\\")
    assert wine.run(packages["user"], "/q", "/allusers", f"/log={log_path}") == 1
    assert machine.snapshot() == before
    assert not OwnInstallation(wine).folder.exists()
    assert "it installs for one user only" in log.read_text(encoding="utf-8")


def test_a_machine_copy_and_the_users_own_keep_their_own_links(wine, packages):
    own = OwnInstallation(wine)
    machine = Installation(wine)
    assert wine.run(packages["machine"], "/q") == 0
    machine_links = (machine.start_menu_link, machine.desktop_link)
    targets = [read_link(path)[0] for path in machine_links]
    assert targets == [machine.scr_setting] * 2
    assert wine.run(packages["both"], "/q", "/currentuser") == 0
    # The user's copy has its own way back, and leaves the machine's links.
    assert own.activate_link.is_file()
    assert [read_link(path)[0] for path in machine_links] == targets
    assert own.setting() == wine.windows_path(own.scr)

    assert wine.run(own.uninstaller, "/q") == 0
    assert wait_for(lambda: not own.folder.exists())
    assert machine.scr.is_file()
    assert [read_link(path)[0] for path in machine_links] == targets
    # Back to the screensaver the user's copy replaced: the machine's.
    assert own.setting() == machine.scr_setting
