"""A code-signed installer still finds its package, and the help's rich edit
library never comes from the installer's own folder."""

import shutil
import subprocess
import time

import pytest

import layout
from installers import Installation, build_installer

HELP = "Screensaver Installation - Command-line Help"
CLOSE = 2


@pytest.fixture(scope="module")
def installer(tmp_path_factory, lumipack, stub, screensaver):
    return build_installer(lumipack, stub, screensaver, tmp_path_factory.mktemp("plain"))


def test_a_signed_installer_installs(wine, tmp_path, installer, screensaver):
    for tool in ("openssl", "osslsigncode"):
        if shutil.which(tool) is None:
            pytest.skip(f"{tool} is not installed")
    key, cert = tmp_path / "key.pem", tmp_path / "cert.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=Lumiset Test Signer", "-keyout", str(key), "-out", str(cert)],
                   check=True, capture_output=True)
    signed = tmp_path / "Signed.exe"
    subprocess.run(["osslsigncode", "sign", "-certs", str(cert), "-key", str(key),
                    "-in", str(installer), "-out", str(signed)], check=True, capture_output=True)
    data = signed.read_bytes()
    # The signature follows the package: the last four bytes are no trailer now.
    assert layout.package_offset(data) != layout.package_offset(installer.read_bytes())

    assert wine.run(signed, "/q") == 0
    installed = Installation(wine)
    assert installed.scr.read_bytes() == screensaver.read_bytes()
    assert installed.record() is not None


def test_help_never_loads_a_rich_edit_library_planted_beside_the_installer(
        wine, ui, installer, planted_dll, load_library):
    folder = wine.drive_c / "Downloads"
    folder.mkdir()
    shutil.copy(installer, folder / "Setup.exe")
    shutil.copy(planted_dll, folder / "riched32.dll")
    shutil.copy(load_library, folder / "load_library.exe")
    marker = folder / "planted.marker"
    # Wine prefers its own riched32 even to a file beside the program; ask for
    # the native one first, as Windows takes a library of the program's folder.
    wine.env["WINEDLLOVERRIDES"] += ";riched32=n,b"

    # The control: a program that loads the library by its bare name takes
    # the planted one, so the marker proves a load.
    assert wine.run(folder / "load_library.exe", "riched32.dll") == 0
    assert marker.exists()
    marker.unlink()

    process = wine.start(folder / "Setup.exe", "/?")
    try:
        deadline = time.monotonic() + 30
        while process.poll() is None and time.monotonic() < deadline:
            if ui.wait(HELP, 1000) is not None:
                ui.click(HELP, CLOSE)
                break
        code = process.wait(timeout=30)
    finally:
        if process.poll() is None:
            process.kill()
    assert code == 0
    assert not marker.exists()


# The system's temporary folder lets every user create files. A program the
# installer or the uninstaller starts elevated runs from a folder of its
# own inside it, where no user can put a library; Windows would load one
# from a program's own folder before its own (Wine, asked for the native
# version.dll first, does the same).
def test_no_library_in_the_systems_temporary_folder_reaches_an_elevated_program(
        wine, tmp_path, lumipack, stub, screensaver, companion, planted_dll,
        default_uninstaller):
    installer = build_installer(lumipack, stub, screensaver, tmp_path, companion=companion)
    temp = wine.drive_c / "windows" / "temp"
    temp.mkdir(parents=True, exist_ok=True)
    shutil.copy(planted_dll, temp / "version.dll")
    marker = temp / "planted.marker"
    wine.env["WINEDLLOVERRIDES"] += ";version=n,b"

    # The control: the companion started from that folder takes the planted
    # library, so the marker proves a load.
    shutil.copy(companion, temp / "control.exe")
    wine.run(temp / "control.exe", timeout=60)
    assert marker.exists()
    marker.unlink()
    (temp / "control.exe").unlink()
    (wine.drive_c / "companion-ran.txt").unlink()

    installed = Installation(wine)
    assert wine.run(installer, "/q") == 0
    assert (wine.drive_c / "companion-ran.txt").exists(), "the companion ran"
    assert not marker.exists(), "the companion loaded the planted library"

    assert wine.run(installed.uninstaller, "/q", timeout=60) == 0
    deadline = time.monotonic() + 30
    while (installed.uninstall_folder.exists() or installed.uninstaller_copies()) \
            and time.monotonic() < deadline:
        time.sleep(0.2)
    assert not installed.uninstall_folder.exists(), "the uninstaller's copy did its work"
    assert installed.uninstaller_copies() == [], "and left nothing behind"
    assert not marker.exists(), "the uninstaller's copy loaded the planted library"
