/*
 * Keeps a failure's details behind Status's pointer and maps Windows system codes, and HRESULTs of
 * the Win32 facility, onto StatusCode. A Status with no State is success, so each accessor checks
 * state_ first and gives the success value (kOk, empty texts, 0, an empty Place) when it is null.
 * Failures are built through the Failure factories, which allocate a State. Copies duplicate the
 * State, while moves transfer the pointer. ToString renders what, path and system code as one
 * line, which message() returns for failures.
 */
#include "base/status.h"

namespace lumiset {

struct Status::State {
  StatusCode code = StatusCode::kIoError;
  std::string what;
  std::string path;
  uint32_t system_code = 0;
  Place place;
};

// The deleter is defined here, where State is complete, so the header's unique_ptr can hold a type
// it only declares.
void Status::Deleter::operator()(State* state) const noexcept { delete state; }

Status::Status(const Status& other) {
  // A copy of success stays null; a copy of a failure gets its own State.
  if (other.state_) state_.reset(new State(*other.state_));
}

Status& Status::operator=(const Status& other) {
  // Self-assignment is skipped to save an allocation. Otherwise the new State is built before
  // reset frees the old one.
  if (this != &other) state_.reset(other.state_ ? new State(*other.state_) : nullptr);
  return *this;
}

uint32_t SystemErrorOfHresult(uint32_t code) {
  // HRESULT_FROM_WIN32: severity bit, FACILITY_WIN32 (7), the code below.
  return (code & 0xFFFF0000u) == 0x80070000u ? (code & 0xFFFFu) : code;
}

StatusCode StatusCodeOfSystemError(uint32_t system_code) {
  // Unwrapping first lets an HRESULT such as 0x80070020 be classified like 32, as kInUse.
  switch (SystemErrorOfHresult(system_code)) {
    case 2:     // ERROR_FILE_NOT_FOUND
    case 3:     // ERROR_PATH_NOT_FOUND
    case 15:    // ERROR_INVALID_DRIVE
    case 1168:  // ERROR_NOT_FOUND
      return StatusCode::kNotFound;
    case 5:     // ERROR_ACCESS_DENIED
    case 19:    // ERROR_WRITE_PROTECT
    case 1314:  // ERROR_PRIVILEGE_NOT_HELD
      return StatusCode::kAccessDenied;
    case 32:    // ERROR_SHARING_VIOLATION
    case 33:    // ERROR_LOCK_VIOLATION
    case 1224:  // ERROR_USER_MAPPED_FILE
      return StatusCode::kInUse;
    case 39:    // ERROR_HANDLE_DISK_FULL
    case 112:   // ERROR_DISK_FULL
      return StatusCode::kDiskFull;
    case 13:    // ERROR_INVALID_DATA
    case 1392:  // ERROR_FILE_CORRUPT
      return StatusCode::kCorrupt;
    case 87:    // ERROR_INVALID_PARAMETER
    case 123:   // ERROR_INVALID_NAME
    case 161:   // ERROR_BAD_PATHNAME
    case 206:   // ERROR_FILENAME_EXCED_RANGE
      return StatusCode::kInvalidArgument;
    default:
      return StatusCode::kIoError;
  }
}

Status Status::Failure(std::string_view what, std::string_view path, uint32_t system_code) {
  return Failure(StatusCodeOfSystemError(system_code), what, path, system_code);
}

Status Status::Failure(StatusCode code, std::string_view what, std::string_view path,
                       uint32_t system_code) {
  Status status;
  // A failure is never stored as kOk, so code() agrees with ok() for every non-null state.
  if (code == StatusCode::kOk) code = StatusCode::kIoError;
  status.state_.reset(new State{code, std::string(what), std::string(path), system_code, {}});
  return status;
}

Status Status::Failure(std::string_view message, Place place) {
  Status status;
  // Input errors always read as kInvalidArgument, with no path and no system code. The whole
  // message is stored as what, so ToString returns it alone.
  status.state_.reset(
      new State{StatusCode::kInvalidArgument, std::string(message), {}, 0, std::move(place)});
  return status;
}

const Place& Status::place() const {
  // A function-local static gives success a Place that can be returned by reference and lives as
  // long as the program.
  static const Place kNowhere;
  return state_ ? state_->place : kNowhere;
}

std::string Status::message() const { return state_ ? ToString() : std::string(); }

Status Status::FailureOf(Status status) {
  if (status.ok()) return Failure(StatusCode::kInvalidArgument, "a result without a value", "");
  return status;
}

StatusCode Status::code() const { return state_ ? state_->code : StatusCode::kOk; }

std::string_view Status::what() const { return state_ ? std::string_view(state_->what) : ""; }

std::string_view Status::path() const { return state_ ? std::string_view(state_->path) : ""; }

uint32_t Status::system_code() const { return state_ ? state_->system_code : 0; }

std::string Status::ToString() const {
  if (ok()) return "ok";
  std::string text = state_->what;
  if (!state_->path.empty()) text += " " + state_->path;
  const uint32_t code = state_->system_code;
  // Codes with the top bit set print as eight hexadecimal digits, so 0x80070005 gives ": error
  // 0x80070005", while 5 gives ": error 5".
  if (code >= 0x80000000u) {
    // An HRESULT reads as the hexadecimal form its documentation uses.
    static constexpr char kHex[] = "0123456789ABCDEF";
    text += ": error 0x";
    // shift runs 28, 24, … 0, which emits the highest nibble first and keeps leading zeros.
    for (int shift = 28; shift >= 0; shift -= 4) text += kHex[(code >> shift) & 0xF];
  } else if (code != 0) {
    text += ": error " + std::to_string(code);
  }
  return text;
}

}  // namespace lumiset
