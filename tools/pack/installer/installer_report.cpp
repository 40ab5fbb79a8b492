/*
 * Turns the contents that ReadInstaller gathers into two reports of the same facts: an indented
 * text listing written to a stream, and a JSON document returned as a string. A third entry point,
 * InspectionFailureJson, gives a small JSON object for a file that could not be read as an
 * installer at all. Shared helpers in the unnamed namespace format sizes, PE kinds, signatures and
 * registry keys, so the two reports word things alike. Every record text goes through
 * InstallerContents::Utf8, so the reader's code page choice decides how names and texts appear.
 * Both reports only read the contents, and either can be called in any order.
 */
#include "installer/installer_report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "manifest/manifest.h"
#include "package/default_uninstaller.h"
#include "package/install_model.h"
#include "package/install_names.h"
#include "package/language_filter.h"
#include "pe/pe_image.h"
#include "text/language.h"

namespace lumipack {
namespace {

using nlohmann::json;

// Always ten characters: "0x" and eight upper-case hex digits, so 255 gives "0x000000FF"; the
// 16-byte buffer leaves room for the terminating NUL.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// The number always comes first, so a language with no known name still shows its value, as "N
// (unknown)".
std::string LanguageText(uint16_t language) {
  const std::string_view name = LanguageName(language);
  return std::to_string(language) + " (" + (name.empty() ? "unknown" : std::string(name)) + ")";
}

// An absent PeFacts means the bytes did not parse as a PE image.
std::string PeText(const std::optional<lumiset::PeFacts>& pe) {
  return pe ? std::string(PeKindName(*pe)) : "not a PE image";
}

// How `inspect` names what it knows of an item stored as is: its bytes
// were not checked, because nothing in the package could check them.
constexpr const char* kNotChecked = "stored, not checked";

// A stored item ends with kNotChecked and never shows a decode status. A compressed one shows its
// stated size only once it was read, and its decoded size only when it decoded. For example, 1200
// stored bytes at offset 4096, stated size 5000, decoding fine to 5000 bytes, gives "1200 bytes at
// 4096, stated size 5000, decodes to 5000 bytes: ok".
std::string SizesText(const ItemCheck& item) {
  if (!item.present) return "none";
  std::string text = std::to_string(item.stored_size) + " bytes at " + std::to_string(item.offset);
  if (!item.compressed) {
    return text + ": " + kNotChecked + " (kept as is, without a check value)";
  }
  if (item.capacity) text += ", stated size " + std::to_string(*item.capacity);
  if (item.status == lumiset::DecodeStatus::kOk) {
    text += ", decodes to " + std::to_string(item.decoded_size) + " bytes";
  }
  return text + ": " + std::string(DecodeStatusName(item.status));
}

// An absent item yields only {"present": false}. "checked" mirrors "compressed", because only a
// compressed block carries a check value. A stored item's "status" is the kNotChecked text, not a
// decode status name.
json ItemJson(const ItemCheck& item) {
  json j = {{"present", item.present}};
  if (!item.present) return j;
  j["offset"] = item.offset;
  j["stored_size"] = item.stored_size;
  j["compressed"] = item.compressed;
  j["capacity"] = item.capacity ? json(*item.capacity) : json(nullptr);
  j["decoded_size"] = item.decoded_size;
  j["checked"] = item.compressed;
  j["status"] = item.compressed ? std::string(DecodeStatusName(item.status)) : kNotChecked;
  j["ok"] = item.ok();
  return j;
}

// Only the bitness is reported here; ArchJson gives the machine type.
json PeJson(const std::optional<lumiset::PeFacts>& pe) {
  if (!pe) return nullptr;
  return pe->is_64bit ? "64-bit" : "32-bit";
}

// "x86", "x64", or null for a file that is neither.
json ArchJson(const std::optional<lumiset::PeFacts>& pe) {
  if (!pe) return nullptr;
  // ArchOf can find no Arch for a PE image built for some other machine, which leaves null.
  const std::optional<Arch> arch = ArchOf(*pe);
  return arch ? json(ArchName(*arch)) : json(nullptr);
}

// Which uninstaller a package carries: "default" (Lumiset's, which honours
// /q), "author" (the package author's own) or "none".
std::string UninstallerKind(const InstallerContents& c) {
  // The default-uninstaller test runs only on bytes that decoded. A present uninstaller that is
  // damaged or differs from the default is therefore reported as "author".
  if (!c.uninstaller.present) return "none";
  return c.uninstaller.ok() && lumiset::IsDefaultUninstaller(c.uninstaller_bytes) ? "default"
                                                                                  : "author";
}

// An empty text stays on the label's line. Otherwise each line is indented behind "    | ", so
// blank lines and leading spaces stay visible.
void PrintText(std::ostream& out, const char* label, const std::string& utf8) {
  out << "  " << label;
  if (utf8.empty()) {
    out << " (empty)\n";
    return;
  }
  out << ":\n";
  for (std::string_view line : lumiset::SplitLines(utf8)) out << "    | " << line << "\n";
}

// "signed, intact (SHA-256)", "unsigned", ...: an embedded program's own
// signature.
std::string SignatureText(const SignatureCheck& check) {
  // The unsigned state returns early; for any other state the algorithm is appended only when the
  // check named one.
  if (check.state == SignatureCheck::State::kUnsigned) return "unsigned";
  return "signed, " + std::string(SignatureStateName(check.state)) +
         (check.algorithm.empty() ? "" : " (" + check.algorithm + ")");
}

// "present" is false only for kUnsigned, yet "digest" still names the state in every case.
json SignatureJson(const SignatureCheck& check) {
  return {{"present", check.state != SignatureCheck::State::kUnsigned},
          {"digest", std::string(SignatureStateName(check.state))},
          {"digest_algorithm", check.algorithm.empty() ? json(nullptr) : json(check.algorithm)}};
}

// Where an installation of this package writes its registry keys, in
// either scope: what a deployment tool's detection rule looks for. A 32-bit
// stub's machine keys lie in the registry's 32-bit view.
struct InstallationKeys {
  std::string user_record;
  std::string machine_record;
  std::string entry;
  // A per-user installation's (with /currentuser in any package).
  std::string own_record;
  std::string own_entry;
  bool thirty_two_bit_view = false;
};

// Two models are built from the same company, title and file name, one per scope, and only their
// key paths are used. The machine model's record key is rooted under HKEY_CURRENT_USER for the
// running user and under HKEY_LOCAL_MACHINE for every user. The 32-bit view flag is set only when
// the stub parsed as a PE image and is not 64-bit.
InstallationKeys KeysOf(const InstallerContents& c, const lumiset::SetupRecord& r) {
  const lumiset::InstallModel model(c.Utf8(r.company), c.Utf8(r.title), c.Utf8(r.scr_file_name),
                                    lumiset::InstallScope::kMachine, false, {});
  const lumiset::InstallModel own(c.Utf8(r.company), c.Utf8(r.title), c.Utf8(r.scr_file_name),
                                  lumiset::InstallScope::kPerUser, false, {});
  return {"HKEY_CURRENT_USER\\" + model.RecordKey(), "HKEY_LOCAL_MACHINE\\" + model.RecordKey(),
          "HKEY_LOCAL_MACHINE\\" + model.EntryKey(), "HKEY_CURRENT_USER\\" + own.RecordKey(),
          "HKEY_CURRENT_USER\\" + own.EntryKey(), c.stub_pe && !c.stub_pe->is_64bit};
}

// What a package's scope means for whoever runs its installer.
std::string ScopeText(lumiset::PackageScope scope) {
  // kMachine breaks out to the return after the switch, so any value not matched by a case is
  // described as machine scope too.
  switch (scope) {
    case lumiset::PackageScope::kUser:
      return "user: the user's own folders, without administrator rights (asks for asInvoker)";
    case lumiset::PackageScope::kBoth:
      return "both: the machine when an administrator runs it, else the user's own folders "
             "(asks for highestAvailable)";
    case lumiset::PackageScope::kMachine:
      break;
  }
  return "machine: the system folder, with administrator rights (asks for requireAdministrator)";
}

}  // namespace

void PrintInspection(const InstallerContents& c, std::ostream& out) {
  // These are the stub's PE facts from locating the package; a certificate offset of zero is
  // treated as no signature.
  const lumiset::PeFacts& pe = c.where.pe;
  out << "installer      " << c.name << ", " << c.file_size << " bytes\n";
  out << "stub           " << c.where.package_offset << " bytes, " << PeText(c.stub_pe) << "\n";
  out << "package        at " << c.where.package_offset << ", trailer at " << c.where.trailer_offset
      << "\n";
  if (pe.cert_offset != 0) {
    out << "signature      present: certificate table at " << pe.cert_offset << ", " << pe.cert_size
        << " bytes; the package is found before it\n";
    out << "  digest       " << SignatureStateName(c.signature.state);
    if (!c.signature.algorithm.empty()) out << " (" << c.signature.algorithm << ")";
    out << "\n";
  } else {
    out << "signature      none\n";
  }
  // Record fields follow only when the record decoded and parsed; otherwise this sizes line is all
  // there is.
  out << "record         " << SizesText(c.record_item) << "\n";
  if (c.record) {
    const lumiset::SetupRecord& r = *c.record;
    auto text = [&](const std::string& ansi) { return c.Utf8(ansi); };
    // Any nonzero value counts as on, and the raw number is printed too.
    auto flag = [](uint16_t v) { return std::to_string(v) + (v != 0 ? " (on)" : " (off)"); };
    auto colour = [](uint32_t v) { return FormatColour(v) + " (" + Hex(v) + ")"; };
    out << "  title                    " << text(r.title) << "\n";
    out << "  reserved pair            " << Hex(r.reserved_low) << " " << Hex(r.reserved_high)
        << (r.HasExtension() ? " (extension follows)" : " (no extension)") << "\n";
    if (r.HasExtension()) {
      out << "  extension numbers        " << r.extension.a << " " << r.extension.b << " "
          << r.extension.c << " " << r.extension.d << "\n";
      for (const std::string& t : r.extension.texts) {
        out << "  extension text           \"" << text(t) << "\"\n";
      }
    }
    out << "  copyright                " << text(r.copyright) << "\n";
    out << "  copyright line           " << text(lumiset::CopyrightLineOf(r.copyright)) << "\n";
    out << "  company                  " << text(r.company) << "\n";
    // The line says whether the code page came from the record itself or was chosen without it.
    out << "  language                 " << LanguageText(r.language) << ", texts read as "
        << lumiset::CodePageName(c.code_page) << " outside language blocks"
        << (r.text_code_page ? ", as the package records" : ", which the package does not record")
        << "\n";
    out << "  screensaver file name    " << text(r.scr_file_name) << "\n";
    out << "  picture format           " << r.picture_format << " ("
        << PictureFormatName(r.picture_format) << ")\n";
    out << "  header text              " << flag(r.show_header_text) << "\n";
    out << "  header text colour       " << colour(r.header_text_color) << "\n";
    out << "  accent colour            " << colour(r.accent_color) << "\n";
    out << "  reserved field           " << r.reserved13 << "\n";
    out << "  setup options shown      " << flag(r.show_setup_options) << "\n";
    out << "  open display properties  " << flag(r.open_display_properties) << "\n";
    out << "  start menu entry         " << flag(r.create_start_menu_entry) << "\n";
    out << "  desktop icon             " << flag(r.create_desktop_icon) << "\n";
    out << "  detect installed copy    " << flag(r.detect_existing) << "\n";
    out << "  information page shown   " << flag(r.show_info_page) << "\n";
    out << "  version                  "
        << (r.version.empty() ? std::string("(none)") : text(r.version)) << "\n";
    out << "  web page                 "
        << (r.about_url.empty() ? std::string("(none)") : text(r.about_url)) << "\n";
    // The stored length is compared with the bytes that actually run up to the trailer; see
    // BlockLengthMatches.
    out << "  screensaver block length " << r.screensaver_block_length
        << (c.BlockLengthMatches() ? " (matches the block)" : " (differs from the block)") << "\n";
    // These two texts are converted with has_blocks set, so each language block is read in its own
    // code page.
    PrintText(out, "licence text", c.Utf8(r.licence_text, true));
    PrintText(out, "information text", c.Utf8(r.info_text, true));
    const InstallationKeys keys = KeysOf(c, r);
    out << "installs in    " << ScopeText(r.scope) << "\n";
    out << "  for the machine: links and record of the running user; every user's with "
           "/allusers or when run as the system account\n";
    out << "  record                   " << keys.user_record << "\n";
    out << "  record for every user    " << keys.machine_record << "\n";
    out << "  installed-programs entry " << keys.entry << "\n";
    // "/currentuser" is noted only for machine-scope packages, where per-user installation needs
    // that switch.
    out << "  for the user alone" << (r.scope == lumiset::PackageScope::kMachine ? " (/currentuser)" : "")
        << ":\n";
    out << "  record                   " << keys.own_record << "\n";
    out << "  installed-programs entry " << keys.own_entry << "\n";
    if (keys.thirty_two_bit_view) {
      out << "  (a 32-bit installer: on 64-bit Windows the HKEY_LOCAL_MACHINE keys lie under "
             "SOFTWARE\\WOW6432Node)\n";
    }
  }
  out << "picture        " << SizesText(c.picture);
  // Format and size appear only for a picture that decoded, and even then only when the picture
  // was recognised; dimensions need both width and height.
  if (c.picture.present && c.picture.ok()) {
    if (c.picture_info) {
      out << ", " << PictureFormatName(c.picture_info->format);
      if (c.picture_info->width && c.picture_info->height) {
        out << " " << *c.picture_info->width << "x" << *c.picture_info->height;
      }
    }
    out << (c.picture_problem.empty() ? ", decodes whole" : ", " + c.picture_problem);
  }
  out << "\n";
  out << "uninstaller    " << SizesText(c.uninstaller);
  // PE facts are printed only for an uninstaller that decoded, since a damaged one has no
  // trustworthy bytes to parse.
  if (c.uninstaller.present && c.uninstaller.ok()) out << ", " << PeText(c.uninstaller_pe);
  if (const std::string kind = UninstallerKind(c); kind == "default") {
    out << ", Lumiset's default uninstaller";
  } else if (kind == "author") {
    out << ", the package author's own";
  }
  if (c.uninstaller_pe) out << ", " << SignatureText(c.uninstaller_signature);
  out << "\n";
  out << "companion      " << SizesText(c.companion);
  // The companion is stored as is, so its PE facts are shown whenever it is present.
  if (c.companion.present) out << ", " << PeText(c.companion_pe);
  if (c.companion_pe) out << ", " << SignatureText(c.companion_signature);
  out << "\n";
  out << "screensaver    " << SizesText(c.screensaver);
  // ItemCheck::ok() is also true for an absent item.
  if (c.screensaver.ok()) out << ", " << PeText(c.screensaver_pe);
  if (c.screensaver_pe) out << ", " << SignatureText(c.screensaver_signature);
  out << "\n";
  // Lint lines appear only for a screensaver that decoded. No findings prints a positive line
  // rather than nothing.
  if (c.screensaver.ok()) {
    if (c.screensaver_findings.empty()) {
      out << "  lint         nothing found: a Windows GUI program that needs only what Windows "
             "ships\n";
    }
    for (const LintFinding& finding : c.screensaver_findings) {
      out << "  lint         warning: " << finding.message << "\n";
    }
  }
  // FirstProblem is empty exactly when ok(); a package with a companion is worded apart, because
  // the companion's bytes could not be checked.
  const std::string problem = c.FirstProblem();
  out << "result         ";
  if (!problem.empty()) {
    out << "damaged: " << problem << "\n";
  } else if (c.companion.present) {
    out << "every compressed item decodes; the companion program is " << kNotChecked << "\n";
  } else {
    out << "every item decodes\n";
  }
}

std::string InspectionJson(const InstallerContents& c) {
  const lumiset::PeFacts& pe = c.where.pe;
  json j;
  j["file"] = c.name;
  j["file_size"] = c.file_size;
  j["ok"] = c.ok();
  j["problem"] = c.ok() ? json(nullptr) : json(c.FirstProblem());
  // The stub size is the package offset, since the stub is everything before the package.
  j["stub"] = {
      {"size", c.where.package_offset}, {"pe", PeJson(c.stub_pe)}, {"arch", ArchJson(c.stub_pe)}};
  j["package_offset"] = c.where.package_offset;
  j["trailer_offset"] = c.where.trailer_offset;
  // The same digest facts as the text report; offset and size are zero when no certificate table
  // exists.
  j["signature"] = {{"present", pe.cert_offset != 0},
                    {"offset", pe.cert_offset},
                    {"size", pe.cert_size},
                    {"digest", std::string(SignatureStateName(c.signature.state))},
                    {"digest_algorithm", c.signature.algorithm.empty()
                                             ? json(nullptr)
                                             : json(c.signature.algorithm)}};
  j["code_page"] = std::string(lumiset::CodePageName(c.code_page));  // outside language blocks
  // Whether the package names it; else it is the fixed language's or a guess.
  j["code_page_recorded"] = c.record && c.record->text_code_page.has_value();

  json record = {{"item", ItemJson(c.record_item)}};
  if (c.record) {
    const lumiset::SetupRecord& r = *c.record;
    auto text = [&](const std::string& ansi) { return c.Utf8(ansi); };
    const std::string_view language = LanguageName(r.language);
    json f;
    f["title"] = text(r.title);
    // Written as a two-element array, low word first.
    f["reserved_pair"] = {r.reserved_low, r.reserved_high};
    if (r.HasExtension()) {
      json texts = json::array();
      for (const std::string& t : r.extension.texts) texts.push_back(text(t));
      f["extension"] = {{"numbers", {r.extension.a, r.extension.b, r.extension.c, r.extension.d}},
                        {"texts", texts}};
    } else {
      f["extension"] = nullptr;
    }
    f["copyright"] = text(r.copyright);
    f["copyright_line"] = text(lumiset::CopyrightLineOf(r.copyright));
    f["company"] = text(r.company);
    f["licence_text"] = c.Utf8(r.licence_text, true);
    f["language"] = r.language;
    // A null name lets a consumer tell an unknown language from an empty string.
    f["language_name"] = language.empty() ? json(nullptr) : json(std::string(language));
    f["scr_file_name"] = text(r.scr_file_name);
    f["picture_format"] = r.picture_format;
    f["show_header_text"] = r.show_header_text;
    // Each colour is given twice: as formatted text and as its raw value.
    f["header_text_color"] = FormatColour(r.header_text_color);
    f["header_text_color_value"] = r.header_text_color;
    f["accent_color"] = FormatColour(r.accent_color);
    f["accent_color_value"] = r.accent_color;
    f["reserved_field"] = r.reserved13;
    f["show_setup_options"] = r.show_setup_options;
    f["open_display_properties"] = r.open_display_properties;
    f["create_start_menu_entry"] = r.create_start_menu_entry;
    f["create_desktop_icon"] = r.create_desktop_icon;
    f["detect_existing"] = r.detect_existing;
    f["show_info_page"] = r.show_info_page;
    f["screensaver_block_length"] = r.screensaver_block_length;
    f["info_text"] = c.Utf8(r.info_text, true);
    f["version"] = r.version.empty() ? json(nullptr) : json(text(r.version));
    f["url"] = r.about_url.empty() ? json(nullptr) : json(text(r.about_url));
    record["fields"] = f;
    const InstallationKeys keys = KeysOf(c, r);
    // "installs_in" carries the package's own scope name; the key paths are the same ones the text
    // report prints.
    j["installation"] = {{"scope", "user"},
                         {"installs_in", std::string(lumiset::ScopeName(r.scope))},
                         {"every_user_when", {"/allusers", "system account"}},
                         {"record_key", keys.user_record},
                         {"every_user_record_key", keys.machine_record},
                         {"uninstall_key", keys.entry},
                         {"own_record_key", keys.own_record},
                         {"own_uninstall_key", keys.own_entry},
                         {"registry_view", keys.thirty_two_bit_view ? "32-bit" : "64-bit"}};
  } else {
    // With no parsed record, both keys stay in the document as null, so consumers need not test
    // whether they exist.
    record["fields"] = nullptr;
    j["installation"] = nullptr;
  }
  j["record"] = record;

  json picture = ItemJson(c.picture);
  // "problem" is added only for a picture that decoded; for one that did not, the item's status
  // already tells the story.
  if (c.picture.present && c.picture.ok()) {
    picture["problem"] = c.picture_problem.empty() ? json(nullptr) : json(c.picture_problem);
  }
  if (c.picture_info) {
    picture["format"] = std::string(PictureFormatName(c.picture_info->format));
    picture["width"] = c.picture_info->width ? json(*c.picture_info->width) : json(nullptr);
    picture["height"] = c.picture_info->height ? json(*c.picture_info->height) : json(nullptr);
  }
  json uninstaller = ItemJson(c.uninstaller);
  if (c.uninstaller.present) uninstaller["pe"] = PeJson(c.uninstaller_pe);
  uninstaller["kind"] = UninstallerKind(c);
  if (c.uninstaller_pe) uninstaller["signature"] = SignatureJson(c.uninstaller_signature);
  json companion = ItemJson(c.companion);
  if (c.companion.present) companion["pe"] = PeJson(c.companion_pe);
  if (c.companion_pe) companion["signature"] = SignatureJson(c.companion_signature);
  json screensaver = ItemJson(c.screensaver);
  // Unlike the other items, "pe" is always written for the screensaver, null when it is absent or
  // not a PE image.
  screensaver["pe"] = PeJson(c.screensaver_pe);
  if (c.screensaver_pe) screensaver["signature"] = SignatureJson(c.screensaver_signature);
  screensaver["record_length_matches"] = c.BlockLengthMatches();
  // Warnings as build and check give them; null when it does not decode.
  json lint = c.screensaver.ok() ? json::array() : json(nullptr);
  for (const LintFinding& finding : c.screensaver_findings) {
    lint.push_back({{"rule", finding.rule}, {"message", finding.message}});
  }
  screensaver["lint"] = lint;
  j["items"] = {{"picture", picture},
                {"uninstaller", uninstaller},
                {"companion", companion},
                {"screensaver", screensaver}};
  // Indented by two spaces, with invalid UTF-8 in any string replaced by U+FFFD rather than
  // throwing, so odd record bytes cannot stop the report.
  return j.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string InspectionFailureJson(const std::string& file, const std::string& problem) {
  // "ok" is always false here, matching the "ok" key of the full report.
  const json j = {{"file", file}, {"ok", false}, {"problem", problem}};
  return j.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace lumipack
