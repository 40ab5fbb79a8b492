"""Package texts on a system whose code page is not theirs: a package in
Cyrillic, installed quietly on the default (English, Windows-1252) prefix,
names its folder, links, installed-programs entry and record in Russian, and
the winget manifest names the entry it writes. A package made before packers
recorded the code page reads as it always did."""

import configparser
import subprocess

import pytest
import yaml

import layout
from conftest import fresh_wine
from installers import Installation, build_installer

CODE_PAGE_TAG = 4  # the extra of the setup record that names the code page


@pytest.fixture(scope="module")
def russian_run(tmp_path_factory, lumipack, stub, screensaver):
    """One quiet installation of a package whose names are Cyrillic; its
    language is automatic, so an English system installs it in English
    around the Russian names."""
    folder = tmp_path_factory.mktemp("russian")
    installer = build_installer(lumipack, stub, screensaver, folder, title="Звёзды",
                                company="Тест Ко", language="auto", version="1.0")
    with fresh_wine() as wine:
        code = wine.run(installer, "/q")
        yield wine, code, Installation(wine, title="Звёзды", company="Тест Ко"), installer


def test_russian_names_on_an_english_system(russian_run):
    wine, code, installed, _ = russian_run
    assert code == 0
    assert installed.uninstaller.is_file()
    for link in (installed.start_menu_link, installed.uninstall_link, installed.desktop_link):
        assert link.is_file(), link
    entry = wine.reg_values(installed.uninstall_key)
    assert entry is not None, "no entry under the Russian title"
    assert entry["DisplayName"] == "Звёзды Screensaver"
    assert entry["Publisher"] == "Тест Ко"
    assert installed.uninstall_string() in entry["UninstallString"]
    record = installed.record()
    assert record is not None, "no record under the Russian company and title"
    files = [value for name, value in record.items() if name.startswith("File")]
    assert wine.windows_path(installed.uninstaller) in files
    assert wine.windows_path(installed.desktop_link) in files
    ini = configparser.ConfigParser()
    ini.read_string(installed.uninstall_ini.read_text(encoding="utf-16"))
    assert ini["uninstall"]["company"] == "Тест Ко"
    assert ini["uninstall"]["scrtitle"] == "Звёзды"


def test_winget_names_the_entry_the_installer_wrote(russian_run, lumipack, tmp_path):
    wine, _, installed, installer = russian_run
    made = subprocess.run([str(lumipack), "winget", str(installer), "--id", "Test.Stars",
                           "--url", "https://example.com/StarsSetup.exe", "--licence", "Freeware",
                           "--short-description", "Stars", "-o", str(tmp_path)],
                          capture_output=True, text=True)
    assert made.returncode == 0, made.stderr
    (installer_manifest,) = [path for path in tmp_path.iterdir() if "installer" in path.name]
    document = yaml.safe_load(installer_manifest.read_text(encoding="utf-8"))
    (entry,) = document["Installers"]
    assert entry["ProductCode"] == "Звёзды Screensaver"
    key = installed.uninstall_key.rsplit("\\", 1)[0] + "\\" + entry["ProductCode"]
    assert wine.reg_values(key) is not None


def test_a_package_without_the_mark_reads_in_the_systems_code_page(wine, lumipack, stub,
                                                                    screensaver, tmp_path):
    # Made as packers made them before the mark: German names, read in the
    # system's own code page, which on this system is the one they were
    # written in.
    installer = build_installer(lumipack, stub, screensaver, tmp_path, title="Grüße",
                                company="Bäcker & Söhne", language="german")
    older = tmp_path / "Older.exe"
    older.write_bytes(layout.without_extra(installer.read_bytes(), CODE_PAGE_TAG))
    assert b"LSXT" not in layout.decoded_record(older.read_bytes())
    assert wine.run(older, "/q") == 0
    installed = Installation(wine, title="Grüße", company="Bäcker & Söhne")
    assert installed.uninstaller.is_file()
    entry = wine.reg_values(installed.uninstall_key)
    assert entry is not None
    assert entry["DisplayName"] == "Grüße Bildschirmschoner"
    assert installed.record() is not None
