/*
 * Turns a built installer back into a folder of parts plus a manifest that lumipack build can use.
 * ExtractInstaller first checks the target folder, then reads and checks the installer. It then
 * fills a Manifest from the setup record, the stub's version resource and the zlib header of the
 * packed items, writing each part into a scratch folder beside the target. The helpers below read
 * the stub part, inflate the screensaver and choose settings that make a rebuild store the same
 * values. The manifest is written last, and only then is the scratch folder moved to the requested
 * name.
 */
#include "commands/extractor.h"

#include <fstream>
#include <system_error>

#include "base/byte_io.h"
#include "base/code_page.h"
#include "host/file_io.h"
#include "host/host.h"
#include "host/scratch_path.h"
#include "installer/input_limits.h"
#include "installer/installer_reader.h"
#include "manifest/manifest_writer.h"
#include "pe/resource_rewrite.h"
#include "pe/version_info.h"
#include "text/names.h"

namespace lumipack {
namespace {

// zlib's header keeps a hint of the level: 0 for the fastest.
constexpr uint8_t kFastestLevelHint = 0;

// Accepts two cases: an existing empty folder, or a missing folder whose parent is a folder. A
// missing folder with an empty parent path, such as a bare name, lies in the working folder and
// passes. When status itself fails, exists reports false and only the parent is checked.
Status CheckTargetFolder(const std::filesystem::path& folder) {
  const std::string name = Utf8FromPath(folder);
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(folder, ec);
  if (std::filesystem::exists(status)) {
    if (!std::filesystem::is_directory(status)) return Status::Failure(name + ": is not a folder");
    // An error while listing the folder counts as not empty, so a folder that cannot be read is
    // refused.
    if (!std::filesystem::is_empty(folder, ec) || ec) {
      return Status::Failure(name + ": the folder is not empty");
    }
    return {};
  }
  const std::filesystem::path parent = folder.parent_path();
  if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) {
    return Status::Failure(name + ": the folder " + Utf8FromPath(parent) + " does not exist");
  }
  return {};
}

// The stub part is every byte before the package, so its length is package_offset. The cap bounds
// the buffer that a large offset would otherwise allocate.
Result<std::vector<uint8_t>> ReadStubPart(lumiset::ReadableFile& file, const InstallerContents& c) {
  const uint64_t size = c.where.package_offset;
  if (size > kMaxStubBytes) {
    return Status::Failure(c.name + ": the stub part is larger than " +
                           std::to_string(kMaxStubBytes) + " bytes");
  }
  std::vector<uint8_t> stub(static_cast<size_t>(size));
  if (!file.ReadAt(0, stub.data(), stub.size()))
    return Status::Failure(c.name + ": cannot be read");
  // A signed installer's stub part still points at the certificate table;
  // an unsigned stub points at nothing.
  const lumiset::PeFacts& pe = c.where.pe;
  // The directory entry is two 32-bit words, offset then size. Both are zeroed only when all 8
  // bytes lie inside the stub; an entry past the end is left as read.
  if (pe.cert_offset != 0 && pe.cert_entry_offset + 8u <= stub.size()) {
    lumiset::StoreU32(&stub[pe.cert_entry_offset], 0);
    lumiset::StoreU32(&stub[pe.cert_entry_offset + 4], 0);
  }
  return stub;
}

Status WriteScreensaver(lumiset::ReadableFile& file, const InstallerContents& c,
                        const std::filesystem::path& path) {
  const std::string name = Utf8FromPath(path);
  Result<std::unique_ptr<NewFile>> out = NewFile::Create(path, std::nullopt);
  if (!out) return out.status();
  // The compressed items start after the block header and run to data_end. A missing capacity is
  // passed to InflateStream as 0.
  const uint64_t start = c.items.data_offset + lumiset::kBlockHeaderSize;
  lumiset::FileRegionSource source(file, start, c.items.data_end);
  FileSink sink(**out);
  const lumiset::DecodeStatus status =
      lumiset::InflateStream(source, sink, c.screensaver.capacity.value_or(0));
  // Close runs even when inflation failed. Either failure gives the same message, with the file's
  // own reason appended when it has one.
  const bool closed = (*out)->Close();
  if (status != lumiset::DecodeStatus::kOk || !closed) {
    const std::string reason = (*out)->Failure();
    return Status::Failure(name + ": cannot be written" +
                           (reason.empty() ? std::string() : " (" + reason + ")"));
  }
  return {};
}

// The file name to write into the manifest so that a rebuild stores
// `stored` again: a build drops one ".scr" from the end of the name it is
// given, so a stored name that itself ends in ".scr" gets another.
std::string FileNameSetting(const std::string& stored) {
  // For example, "Stars" stays "Stars", while "Stars.scr" gets kScrExtension appended, so a build
  // that drops one ending stores "Stars.scr" again.
  return EndsWithScrExtension(stored) ? stored + std::string(kScrExtension) : stored;
}

// Reads the two zlib header bytes that follow the block header. The top two bits of the second
// byte hold the level hint: 0x01 >> 6 = 0 means fast, but 0xDA >> 6 = 3 does not. A failed read
// answers not fast.
bool WasPackedFast(lumiset::ReadableFile& file, const InstallerContents& c) {
  uint8_t header[2];
  if (!file.ReadAt(c.items.data_offset + lumiset::kBlockHeaderSize, header, sizeof header)) {
    return false;
  }
  return (header[1] >> 6) == kFastestLevelHint;
}

Status WriteText(const std::filesystem::path& path, const std::string& utf8) {
  return WriteFileBytes(path,
                        std::span(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()));
}

}  // namespace

Status ExtractInstaller(const std::filesystem::path& installer, const std::filesystem::path& folder,
                        Console& console) {
  // The target is checked before the installer is opened, so a bad folder fails without reading
  // anything.
  if (Status s = CheckTargetFolder(folder); !s) return s;
  Result<InstallerContents> read = ReadInstaller(installer);
  if (!read) return read.status();
  const InstallerContents& c = *read;
  // Every item must decode before any file is written; the first problem found is given as the
  // reason.
  if (!c.ItemsDecode()) return Status::Failure(c.name + ": cannot extract, " + c.FirstProblem());
  Result<std::unique_ptr<FileReader>> opened = FileReader::Open(installer);
  if (!opened) return opened.status();
  lumiset::ReadableFile& file = **opened;

  // Every part goes into this scratch folder beside `folder`; the requested name is only used by
  // MoveFolderTo at the end.
  ScratchPath scratch(folder, ScratchPath::Kind::kFolder);
  const std::filesystem::path& dir = scratch.path();
  std::error_code ec;
  // create_directory returns false both on an error and when the path already exists. In the
  // second case ec is clear, hence the fallback reason.
  if (!std::filesystem::create_directory(dir, ec)) {
    // The scratch folder's name means nothing to the author: the folder
    // asked for and the system's reason do.
    return Status::Failure(Utf8FromPath(folder) + ": cannot be created in " +
                           Utf8FromPath(dir.parent_path().empty() ? "." : dir.parent_path()) +
                           " (" + (ec ? ec.message() : std::string("it exists")) + ")");
  }

  const lumiset::SetupRecord& r = *c.record;
  // Every record string passes through c.Utf8 before it reaches the manifest.
  auto text = [&](const std::string& ansi) { return c.Utf8(ansi); };
  Manifest m;
  m.title = text(r.title);
  m.company = text(r.company);
  const size_t bar = r.copyright.find('|');
  m.copyright = text(r.copyright.substr(0, bar));
  if (bar != std::string::npos) m.copyright_rest = text(r.copyright.substr(bar + 1));
  m.language = r.language;
  m.file_name = FileNameSetting(text(r.scr_file_name));
  // An empty version or URL stays unset rather than being written as an empty string.
  if (!r.version.empty()) m.version = text(r.version);
  if (!r.about_url.empty()) m.url = text(r.about_url);
  m.fast = WasPackedFast(file, c);
  m.show_setup_options = r.show_setup_options;
  m.open_display_properties = r.open_display_properties;
  m.create_start_menu_entry = r.create_start_menu_entry;
  m.create_desktop_icon = r.create_desktop_icon;
  m.detect_existing = r.detect_existing;
  m.show_info_page = r.show_info_page;
  m.show_header_text = r.show_header_text;
  m.header_text_color = r.header_text_color;
  m.accent_color = r.accent_color;
  // The pair is recorded when either half differs from kNoExtension, so a rebuild writes back any
  // other value.
  if (r.reserved_low != lumiset::kNoExtension || r.reserved_high != lumiset::kNoExtension) {
    m.reserved_pair = {r.reserved_low, r.reserved_high};
  }
  if (r.HasExtension()) {
    m.extension_numbers = {r.extension.a, r.extension.b, r.extension.c, r.extension.d};
    m.extension_texts = std::array<std::string, 4>{};
    for (size_t i = 0; i < 4; ++i) (*m.extension_texts)[i] = text(r.extension.texts[i]);
  }
  // Zero is left out of the manifest; only a nonzero value is recorded.
  if (r.reserved13 != 0) m.reserved_field = r.reserved13;
  // The format is recorded only when no picture is present; with a picture, the format picks the
  // picture file's extension below.
  if (!c.picture.present && r.picture_format != lumiset::kPictureBmp) {
    m.picture_format = r.picture_format;
  }

  Result<std::vector<uint8_t>> stub = ReadStubPart(file, c);
  if (!stub) return stub.status();
  // The stub carries the version information its build wrote; the manifest
  // names every text of it, so that a rebuild writes the same again.
  std::optional<std::vector<uint8_t>> version;
  // A stub whose resources do not parse yields no version block, and the version texts then stay
  // unset instead of failing the extraction. The loop has no break, so with several matches the
  // last one wins.
  if (Result<std::vector<ResourceEntry>> entries = ReadResources(*stub); entries.ok()) {
    for (const ResourceEntry& e : *entries) {
      const bool is_version = e.type == ResourceKey{kVersionResourceType, {}} &&
                              e.name == ResourceKey{kVersionResourceId, {}};
      if (is_version) version = e.data;
    }
  }
  if (const auto strings = version ? ReadVersionStrings(*version) : std::nullopt) {
    // A key missing from the block maps to an empty string, not nullopt, so all six fields are set
    // whenever a version block was read.
    auto version_text = [&](const char* key) -> std::optional<std::string> {
      const auto found = strings->find(key);
      if (found == strings->end()) return std::string();
      return found->second;
    };
    m.vi_product_name = version_text("ProductName");
    m.vi_product_version = version_text("ProductVersion");
    m.vi_file_version = version_text("FileVersion");
    m.vi_company = version_text("CompanyName");
    m.vi_description = version_text("FileDescription");
    m.vi_copyright = version_text("LegalCopyright");
  }
  // Parts are written in a fixed order, and any failure returns at once, before MoveFolderTo is
  // reached.
  m.stub = scratch.FileInside(kExtractedStub);
  if (Status s = WriteFileBytes(*m.stub, *stub); !s) return s;

  m.screensaver = scratch.FileInside(kExtractedScreensaver);
  if (Status s = WriteScreensaver(file, c, *m.screensaver); !s) return s;

  // The licence and info files are only written, and only named in the manifest, when the record's
  // text is non-empty.
  if (!r.licence_text.empty()) {
    m.licence = scratch.FileInside(kExtractedLicence);
    if (Status s = WriteText(*m.licence, c.Utf8(r.licence_text, true)); !s) return s;
  }
  if (!r.info_text.empty()) {
    m.info = scratch.FileInside(kExtractedInfo);
    if (Status s = WriteText(*m.info, c.Utf8(r.info_text, true)); !s) return s;
  }
  if (c.picture.present) {
    // The parsed picture's own format takes precedence over the record's, and it chooses the file
    // extension.
    const uint16_t format =
        c.picture_info ? static_cast<uint16_t>(c.picture_info->format) : r.picture_format;
    m.picture = scratch.FileInside(std::string(kExtractedPictureStem) +
                                   std::string(PictureExtension(format)));
    if (Status s = WriteFileBytes(*m.picture, c.picture_bytes); !s) return s;
    // A picture with a problem is still written so the folder is complete; the warning tells the
    // author that build will reject it.
    if (!c.picture_problem.empty()) {
      console.Warn(c.name + ": the page picture: " + c.picture_problem +
                   "; lumipack build will refuse it");
    }
  }
  if (c.uninstaller.present) {
    m.uninstaller = scratch.FileInside(kExtractedUninstaller);
    if (Status s = WriteFileBytes(*m.uninstaller, c.uninstaller_bytes); !s) return s;
  } else {
    // A rebuild must not take the default uninstaller the original lacks.
    m.use_uninstaller = false;
  }
  if (c.companion.present) {
    m.companion = scratch.FileInside(kExtractedCompanion);
    if (Status s = WriteFileBytes(*m.companion, c.items.companion_item); !s) return s;
  }

  // The manifest is built last, from the filled Manifest and the scratch folder that holds the
  // files it names.
  const std::string manifest = WriteManifest(
      m, dir, "Extracted by lumipack extract; lumipack build rebuilds the installer from it.");
  if (Status s = WriteText(scratch.FileInside(kExtractedManifest), manifest); !s) return s;
  // Moving the folder is the final step, so `folder` appears only once every file inside it has
  // been written.
  if (Status s = scratch.MoveFolderTo(folder); !s) return s;

  // Only the success line depends on quiet; the picture warning above is given either way.
  if (!console.quiet) {
    console.out << "extracted " << c.name << " into " << Utf8FromPath(folder) << "\n";
  }
  return {};
}

}  // namespace lumipack
