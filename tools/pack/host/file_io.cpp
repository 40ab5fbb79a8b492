/*
 * Reads and writes whole files and checks the output path before an installer is written. Reads go
 * through CheckRegularFile first, so folders, devices and missing files fail with a message naming
 * the file. FileReader keeps a stream open for reads at offsets within the size measured at Open.
 * WriteFileBytes writes through NewFile in pieces and removes the path on failure. ResolveOutput
 * decides where an output lands and which permissions to keep.
 */
#include "host/file_io.h"

#include <algorithm>
#include <system_error>

#include "base/memory_file.h"
#include "host/host.h"

namespace lumipack {

namespace {

Status CheckRegularFile(const std::filesystem::path& path, const std::string& name) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  // An error while reading the status is reported as a missing file.
  if (ec || !std::filesystem::exists(status)) return Status::Failure(name + ": no such file");
  if (std::filesystem::is_directory(status)) return Status::Failure(name + ": is a folder");
  if (!std::filesystem::is_regular_file(status)) {
    return Status::Failure(name + ": not a regular file");
  }
  return {};
}

}  // namespace

Result<std::vector<uint8_t>> ReadFileBytes(const std::filesystem::path& path, uint64_t max_size) {
  const std::string name = Utf8FromPath(path);
  if (Status s = CheckRegularFile(path, name); !s) return s;
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::Failure(name + ": cannot be opened for reading");
  // The size comes from seeking to the end and back, so it is checked against max_size before any
  // buffer is allocated.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size < 0 || !in) return Status::Failure(name + ": cannot be read");
  if (static_cast<uint64_t>(size) > max_size) {
    return Status::Failure(name + ": " + std::to_string(size) + " bytes, more than the " +
                           std::to_string(max_size) + " bytes allowed");
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // An empty file yields an empty vector without any read call.
  if (!bytes.empty() &&
      !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return Status::Failure(name + ": cannot be read");
  }
  return bytes;
}

Status WriteFileBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                      std::optional<std::filesystem::perms> mode,
                      const std::function<void(uint64_t done)>& progress) {
  // Pieces small enough for a progress bar to move and for an interrupt to
  // be noticed between them.
  constexpr size_t kPiece = 1u << 20;
  Result<std::unique_ptr<NewFile>> file = NewFile::Create(path, mode);
  if (!file) return file.status();
  bool ok = true;
  // The loop stops after the first failed piece. progress gets the running total: 2.5 MiB of bytes
  // gives calls at 1 MiB, 2 MiB and 2.5 MiB.
  for (size_t done = 0; ok && done < bytes.size();) {
    const size_t n = std::min(kPiece, bytes.size() - done);
    ok = (*file)->Write(bytes.subspan(done, n));
    done += n;
    if (ok && progress) progress(done);
  }
  // Close runs even after a failed write. Its call comes first, so short-circuiting never skips
  // it.
  ok = (*file)->Close() && ok;
  if (ok) return {};
  const std::string reason = (*file)->Failure();
  std::error_code ec;
  // Removal errors are ignored, so the write failure is what gets reported.
  std::filesystem::remove(path, ec);
  return Status::Failure(Utf8FromPath(path) + ": cannot be written" +
                         (reason.empty() ? std::string() : " (" + reason + ")"));
}

namespace {

std::string KindOf(std::filesystem::file_type type) {
  switch (type) {
    case std::filesystem::file_type::directory:
      return "a folder";
    case std::filesystem::file_type::character:
      return "a character device";
    case std::filesystem::file_type::block:
      return "a block device";
    case std::filesystem::file_type::fifo:
      return "a named pipe (FIFO)";
    case std::filesystem::file_type::socket:
      return "a socket";
    default:
      return "not a regular file";
  }
}

constexpr std::filesystem::perms kAnyWrite = std::filesystem::perms::owner_write |
                                             std::filesystem::perms::group_write |
                                             std::filesystem::perms::others_write;

}  // namespace

Result<OutputTarget> ResolveOutput(const std::filesystem::path& output) {
  namespace fs = std::filesystem;
  const std::string name = Utf8FromPath(output);
  std::error_code ec;
  OutputTarget target{output, std::nullopt};
  // symlink_status looks at the link itself rather than at what it names.
  const fs::file_status link = fs::symlink_status(output, ec);
  std::string via;  // ", a link to TARGET," when the output is a link
  if (fs::is_symlink(link)) {
    // Written through: the link stays and the file it names is replaced.
    const fs::path resolved = fs::canonical(output, ec);
    if (ec) {
      const fs::path to = fs::read_symlink(output, ec);
      return Status::Failure(name + ": is a symbolic link to " + Utf8FromPath(to) +
                             ", which does not exist; lumipack writes through links only to "
                             "existing files");
    }
    target.path = resolved;
    via = " (a symbolic link to " + Utf8FromPath(resolved) + ")";
  }
  const fs::file_status status = fs::status(target.path, ec);
  if (!fs::exists(status)) {
    const fs::path parent = target.path.parent_path();
    // An empty parent means the current folder, which is not checked.
    if (!parent.empty() && !fs::is_directory(parent, ec)) {
      return Status::Failure(name + ": the folder " + Utf8FromPath(parent) + " does not exist");
    }
    // A new file has no permissions to keep.
    return target;
  }
  if (!fs::is_regular_file(status)) {
    return Status::Failure(name + via + ": is " + KindOf(status.type()) +
                           "; lumipack writes installers only to regular files");
  }
  // Refused only when no write bit at all is set, for owner, group or others.
  if ((status.permissions() & kAnyWrite) == fs::perms::none) {
    return Status::Failure(name + via +
                           ": is read-only; lumipack does not replace it (make it writable or "
                           "remove it first)");
  }
  // The existing file's permission bits, kept for the replacement.
  target.keep_permissions = status.permissions() & fs::perms::mask;
  return target;
}

Result<std::unique_ptr<FileReader>> FileReader::Open(const std::filesystem::path& path) {
  const std::string name = Utf8FromPath(path);
  if (Status s = CheckRegularFile(path, name); !s) return s;
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::Failure(name + ": cannot be opened for reading");
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // The size is measured once, here, and ReadAt refuses any range beyond it.
  if (size < 0 || !in) return Status::Failure(name + ": cannot be read");
  return std::unique_ptr<FileReader>(new FileReader(std::move(in), static_cast<uint64_t>(size)));
}

lumiset::Status FileReader::ReadAt(uint64_t offset, void* dst, size_t n) {
  // Written as n > size_ - offset so that offset + n cannot overflow. On a 12-byte file, offset 10
  // with n 5 fails, since 5 > 2.
  if (offset > size_ || n > size_ - offset) return lumiset::ShortRead();
  if (n == 0) return lumiset::Status::Ok();
  // Clears the end-of-file and failure flags an earlier read may have left, which would otherwise
  // make seekg and read do nothing.
  stream_.clear();
  stream_.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
  stream_.read(static_cast<char*>(dst), static_cast<std::streamsize>(n));
  // A read shorter than asked, for example because the file shrank after Open, is a short read.
  if (static_cast<size_t>(stream_.gcount()) != n) return lumiset::ShortRead();
  return lumiset::Status::Ok();
}

bool FileSink::Write(const uint8_t* src, size_t n) { return file_.Write(std::span(src, n)); }

}  // namespace lumipack
