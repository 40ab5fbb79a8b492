"""The installer runs elevated, but the user's Start menu and desktop come
from the user's own registry, and any program of the user may redirect
them or put links in them. Tried as such a program would: an elevated run
writes and deletes there only what the user could, and never through a
link."""

import os

import pytest

from installers import Installation, build_installer

USER_SHELL_FOLDERS = ("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                      "User Shell Folders")


@pytest.fixture(scope="module")
def installer(tmp_path_factory, lumipack, stub, screensaver):
    return build_installer(lumipack, stub, screensaver, tmp_path_factory.mktemp("folders"))


def read_log(path):
    return path.read_text(encoding="utf-8-sig") if path.exists() else ""


def tree(folder):
    """Every file under a folder with its bytes."""
    return {str(p.relative_to(folder)): p.read_bytes() for p in folder.rglob("*") if p.is_file()}


def test_a_link_at_the_shortcuts_name_is_replaced_never_written_through(wine, installer):
    installed = Installation(wine)
    protected = wine.drive_c / "protected.cfg"
    protected.write_bytes(b"an administrator's settings")
    installed.desktop.mkdir(parents=True, exist_ok=True)
    os.symlink(protected, installed.desktop_link)
    assert wine.run(installer, "/q") == 0
    assert protected.read_bytes() == b"an administrator's settings"
    assert not installed.desktop_link.is_symlink()
    assert installed.desktop_link.read_bytes()[:4] == b"L\0\0\0", "a shell link took its place"


def test_a_folder_link_on_the_way_to_the_start_menu_stops_the_links(wine, installer):
    installed = Installation(wine)
    target = wine.drive_c / "windows" / "system32" / "drivers"
    target.mkdir(parents=True, exist_ok=True)
    before = tree(target)
    installed.programs.mkdir(parents=True, exist_ok=True)
    os.symlink(target, installed.programs / installed.company)
    log = wine.drive_c / "setup.log"
    assert wine.run(installer, "/q", f"/log={wine.windows_path(log)}") == 1
    assert tree(target) == before
    text = read_log(log)
    assert "junction or symbolic link" in text, text
    # Nothing is installed: an installation is whole or none.
    assert not installed.scr.exists() and not installed.desktop_link.exists()


def test_user_folders_redirected_into_the_machines_folders_get_nothing(wine, installer):
    installed = Installation(wine)
    startup = (wine.drive_c / "ProgramData" / "Microsoft" / "Windows" / "Start Menu" /
               "Programs" / "Startup")
    drivers = wine.drive_c / "windows" / "system32" / "drivers"
    for folder in (startup, drivers):
        folder.mkdir(parents=True, exist_ok=True)
    before = {folder: tree(folder) for folder in (startup, drivers)}
    wine.reg_set(USER_SHELL_FOLDERS, "Desktop", wine.windows_path(startup))
    wine.reg_set(USER_SHELL_FOLDERS, "Programs", wine.windows_path(drivers))
    log = wine.drive_c / "setup.log"
    assert wine.run(installer, "/q", f"/log={wine.windows_path(log)}") == 1
    for folder, files in before.items():
        assert tree(folder) == files, folder
    text = read_log(log)
    assert "a folder of the machine" in text, text
    assert not installed.scr.exists(), "an installation is whole or none"


def test_an_uninstallation_deletes_nothing_in_a_redirected_folder(wine, installer):
    installed = Installation(wine)
    assert wine.run(installer, "/q") == 0
    common_desktop = wine.drive_c / "users" / "Public" / "Desktop"
    common_desktop.mkdir(parents=True, exist_ok=True)
    foreign = common_desktop / installed.desktop_link.name
    foreign.write_bytes(b"another program's shortcut for every user")
    wine.reg_set(USER_SHELL_FOLDERS, "Desktop", wine.windows_path(common_desktop))
    log = wine.drive_c / "uninstall.log"
    assert wine.run(installed.uninstaller, "/q", f"/log={wine.windows_path(log)}",
                    timeout=60) == 0
    assert foreign.read_bytes() == b"another program's shortcut for every user"
    assert not installed.scr.exists()
    assert "a folder of the machine" in read_log(log)
