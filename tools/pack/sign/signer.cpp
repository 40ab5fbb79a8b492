/*
 * Signs Windows programs and installers, either with a user's own shell command or with
 * kSigningProgram run directly. SignInstaller signs through SignProgram, then reopens the output
 * to confirm that its package can still be found and that it now has a signature. Every failure
 * after the output is written removes that output, so a half-signed file is not left behind.
 * Helpers check the signing time, the timestamp address, and build the shell command line with the
 * output path quoted.
 */
#include "sign/signer.h"

#include <charconv>
#include <memory>
#include <system_error>
#include <vector>

#include "host/file_io.h"
#include "host/host.h"
#include "package/package_format.h"
#include "pe/pe_image.h"

namespace lumipack {
namespace {

// The error_code form does not throw; a missing path or a directory both give the "no such ...
// file" failure.
Status CheckReadable(const std::filesystem::path& path, const char* what) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    return Status::Failure(Utf8FromPath(path) + ": no such " + what + " file");
  }
  return {};
}

// Signing rewrites the file, so the package data appended to the installer is located again and
// read through to be sure it survived.
Status CheckSigned(const std::filesystem::path& path) {
  Result<std::unique_ptr<FileReader>> file = FileReader::Open(path);
  if (!file) return file.status();
  lumiset::StatusOr<lumiset::PackageLocation> where = lumiset::LocatePackage(**file);
  if (!where || !lumiset::ReadPackageItems(**file, *where)) {
    return Status::Failure(std::string(kSigningProgram) +
                           " wrote an installer whose package cannot be found any more");
  }
  // A zero certificate offset in the PE facts means the signer wrote no certificate table.
  if (where->pe.cert_offset == 0) {
    return Status::Failure(std::string(kSigningProgram) + " wrote an installer with no signature");
  }
  return {};
}

}  // namespace

// A missing variable (null) means no fixed signing time and is not an error.
Result<std::optional<int64_t>> SigningTimeFrom(const char* value) {
  if (value == nullptr) return std::optional<int64_t>();
  const std::string_view text(value);
  int64_t seconds = 0;
  // from_chars takes an optional leading minus but no plus or spaces; the end check refuses
  // trailing text, e.g. "12s", and the range check refuses negative values.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || seconds < 0 ||
      seconds > kMaxSigningTime) {
    return Status::Failure("SOURCE_DATE_EPOCH=" + std::string(text) +
                           " is not a number of seconds since 1970 (0 to " +
                           std::to_string(kMaxSigningTime) + ")");
  }
  return std::optional<int64_t>(seconds);
}

// Also caps the length; the message shows at most 80 bytes of the address.
Status CheckTimestampUrl(const std::string& url) {
  if ((!url.starts_with("http://") && !url.starts_with("https://")) ||
      url.size() > kMaxTimestampUrlBytes) {
    return Status::Failure("--timestamp " + url.substr(0, 80) +
                           ": not an http:// or https:// address of at most " +
                           std::to_string(kMaxTimestampUrlBytes) + " bytes");
  }
  return {};
}

// Every {file} in `command` becomes the quoted path; a command without one is refused, since it
// could not name the file to sign.
Result<std::string> SignCommandFor(const std::string& command, const std::filesystem::path& file) {
  constexpr std::string_view kFile = "{file}";
  if (command.find(kFile) == std::string::npos) {
    return Status::Failure("the signing command '" + command +
                           "' has no {file} to stand for the file it signs");
  }
  const std::string path = Utf8FromPath(file);
#ifdef _WIN32
  // cmd takes a double-quoted path whole; a path holds no double quote.
  const std::string quoted = "\"" + path + "\"";
#else
  std::string quoted = "'";
  // Each single quote closes the quoting, adds an escaped quote, then reopens it: a path a'b
  // becomes 'a'\''b'.
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
#endif
  std::string line = command;
  // The search goes on after the inserted path, so a {file} inside the path itself is not replaced
  // again.
  for (size_t at = line.find(kFile); at != std::string::npos; at = line.find(kFile, at)) {
    line.replace(at, kFile.size(), quoted);
    at += quoted.size();
  }
  return line;
}

namespace {

// The output's last lines, without the final line end.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The command signs the output in place, so the input is first copied to the output path; the
// command's exit code and the presence of a certificate table both decide success.
Status SignWithCommand(const std::filesystem::path& input, const std::filesystem::path& output,
                       const Signing& signing) {
  Result<std::string> line = SignCommandFor(signing.command, output);
  if (!line) return line.status();
  std::error_code ec;
  // With default options copy_file reports an error when the output already exists, rather than
  // overwriting it.
  std::filesystem::copy_file(input, output, ec);
  if (ec) return Status::Failure(Utf8FromPath(output) + ": cannot be written (" + ec.message() + ")");
#ifdef _WIN32
  const std::vector<std::string> args = {"cmd", "/d", "/s", "/c", *line};
#else
  const std::vector<std::string> args = {"/bin/sh", "-c", *line};
#endif
  ProgramOptions options;
  options.timeout_seconds = signing.timeout_seconds;
  const ProgramRun run = RunProgram(args, options);
  // Only trailing line ends are removed, so the command's own message is shown as it was written.
  const std::string said = Trimmed(run.output);
  Status status;
  if (!run.started) {
    status = Status::Failure("cannot sign: the shell to run the signing command cannot start");
  } else if (run.timed_out || run.exit_code != 0) {
    status = Status::Failure(
        "cannot sign " + Utf8FromPath(input.filename()) + ": the signing command " +
        (run.timed_out ? "did not finish within " + std::to_string(signing.timeout_seconds) +
                             " seconds (--sign-timeout sets the limit)"
                       : "failed with exit code " + std::to_string(run.exit_code)) +
        "\ncommand: " + *line + (said.empty() ? "" : "\n" + said));
  } else {
    Result<std::unique_ptr<FileReader>> signed_file = FileReader::Open(output);
    std::optional<lumiset::PeFacts> pe;
    // A signed file that cannot be opened or read as PE counts the same as one without a
    // signature.
    if (signed_file) pe = PeFactsOf(**signed_file);
    if (!pe || pe->cert_offset == 0) {
      status = Status::Failure("cannot sign " + Utf8FromPath(input.filename()) +
                               ": the signing command succeeded but left no signature in it" +
                               "\ncommand: " + *line + (said.empty() ? "" : "\n" + said));
    }
  }
  // On any failure the copied or partly signed output is removed; removal errors are ignored.
  if (!status) std::filesystem::remove(output, ec);
  return status;
}

}  // namespace

// Runs kSigningProgram with a certificate and key pair or a PKCS #12 file, the optional password,
// description, URL and timestamp or fixed time. Its output text is then read to say the likely
// cause of a failure.
Status SignProgram(const std::filesystem::path& input, const std::filesystem::path& output,
                   const Signing& signing) {
  if (!signing.command.empty()) return SignWithCommand(input, output, signing);
  std::vector<std::string> args = {kSigningProgram, "sign"};
  // With a certificate, `key` is a separate key file; without one, `key` is the PKCS #12 file
  // holding both.
  if (signing.certificate) {
    if (Status s = CheckReadable(*signing.certificate, "certificate"); !s) return s;
    if (Status s = CheckReadable(signing.key, "key"); !s) return s;
    args.insert(args.end(), {"-certs", Utf8FromPath(*signing.certificate), "-key",
                             Utf8FromPath(signing.key)});
  } else {
    if (Status s = CheckReadable(signing.key, "PKCS #12"); !s) return s;
    args.insert(args.end(), {"-pkcs12", Utf8FromPath(signing.key)});
  }
  ProgramOptions options;
  options.timeout_seconds = signing.timeout_seconds;
  if (signing.password) {
    // Through a pipe the signer opens by name: a -pass argument would show
    // it to every user who lists the processes, a file would leave it on
    // the disk if lumipack were killed.
    if (signing.password->size() > kMaxProgramInput) {
      return Status::Failure(signing.password_source + ": the password is longer than " +
                             std::to_string(kMaxProgramInput) + " bytes");
    }
    options.input = *signing.password;
    args.insert(args.end(), {"-readpass", std::string(kProgramInputArgument)});
  }
  if (!signing.description.empty()) args.insert(args.end(), {"-n", signing.description});
  if (!signing.url.empty()) args.insert(args.end(), {"-i", signing.url});
  // A timestamp server takes precedence; the fixed signing time is passed only when there is no
  // server.
  if (!signing.timestamp_url.empty()) {
    args.insert(args.end(), {"-ts", signing.timestamp_url});
  } else if (signing.signing_time) {
    args.push_back("-time");
    args.push_back(std::to_string(*signing.signing_time));
  }
  args.insert(args.end(), {"-in", Utf8FromPath(input), "-out", Utf8FromPath(output)});
  const ProgramRun run = RunProgram(args, options);
  if (!run.started) {
    return Status::Failure(std::string(kSigningProgram) +
                           " is not installed; --sign-with needs it on the PATH");
  }
  Status status;
  std::string output_text = run.output;
  while (!output_text.empty() && (output_text.back() == '\n' || output_text.back() == '\r')) {
    output_text.pop_back();
  }
  // Substring matches against the signer's output; e.g. "assword" matches both "Password" and
  // "password".
  const auto says = [&](std::initializer_list<const char*> words) {
    for (const char* word : words) {
      if (output_text.find(word) != std::string::npos) return true;
    }
    return false;
  };
  // The causes are tested in order and the first match wins: a timeout, then timestamp words (only
  // when a server was given), then a key mismatch, a key that cannot be read, and a certificate
  // that cannot be read.
  if (run.timed_out || run.exit_code != 0) {
    // The signer's own words are long and technical; say first what the
    // author can act on.
    std::string cause;
    if (run.timed_out) {
      cause = std::string(kSigningProgram) + " did not finish within " +
              std::to_string(signing.timeout_seconds) + " seconds" +
              (signing.timestamp_url.empty()
                   ? std::string()
                   : " (does the timestamp server " + signing.timestamp_url + " answer?)") +
              "; --sign-timeout sets the limit";
    } else if (!signing.timestamp_url.empty() &&
               says({"timestamp", "Timestamp", "connect", "TSA", "curl"})) {
      cause = "the timestamp server " + signing.timestamp_url + " did not answer with a timestamp";
    } else if (says({"key values mismatch", "check_private_key", "does not match"})) {
      cause = "the certificate and the key do not belong together";
    } else if (says({"assword", "mac verify", "Failed to read key", "Failed to parse PKCS#12",
                     "PKCS12"})) {
      cause = "the key cannot be read: a wrong password" +
              (signing.password_source.empty() ? std::string()
                                               : " in " + signing.password_source) +
              ", or not a key";
    } else if (says({"certificate", "Certificate", "PEM"})) {
      cause = "the certificate cannot be read";
    } else {
      cause = std::string(kSigningProgram) + " refused to sign";
    }
    status = Status::Failure(
        "cannot sign: " + cause + "\n" + std::string(kSigningProgram) +
        (run.timed_out ? " was stopped" : " failed with exit code " + std::to_string(run.exit_code)) +
        (output_text.empty() ? "" : ":\n" + output_text));
  }
  // Removes any output the failed signer may have left; removal errors are ignored.
  if (!status) {
    std::error_code ec;
    std::filesystem::remove(output, ec);
  }
  return status;
}

// A signature that succeeded but broke the package still fails, and its output is removed.
Status SignInstaller(const std::filesystem::path& input, const std::filesystem::path& output,
                     const Signing& signing) {
  if (Status s = SignProgram(input, output, signing); !s) return s;
  Status status = CheckSigned(output);
  if (!status) {
    std::error_code ec;
    std::filesystem::remove(output, ec);
  }
  return status;
}

}  // namespace lumipack
