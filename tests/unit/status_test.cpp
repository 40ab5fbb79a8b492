// The small basics of the bottom layer: why an operation failed, and the
// text helpers every layer shares.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/status.h"
#include "base/text.h"

namespace lumiset {
namespace {

TEST(Status, SuccessAndFailureReadBack) {
  // A default Status is success: ToString gives "ok", what() and message() are empty, and the
  // system code is 0.
  const Status ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.ToString(), "ok");
  EXPECT_EQ(ok.what(), "");
  EXPECT_EQ(ok.system_code(), 0u);

  struct Case {
    Status status;
    const char* text;
  };
  // ToString joins what and path with a space and adds ": error N" only for a nonzero code; small
  // codes print in decimal, the HRESULT-sized one in hex. An empty path or zero code drops its
  // part, so an all-empty failure prints nothing.
  const Case cases[] = {
      {Status::Failure("delete", "C:\\a.scr", 5), "delete C:\\a.scr: error 5"},
      {Status::Failure("decode the damaged block for", "C:\\b", 0),
       "decode the damaged block for C:\\b"},
      {Status::Failure("read past the end of the data", "", 0), "read past the end of the data"},
      {Status::Failure("", "", 0), ""},
      {Status::Failure("save the shell link", "C:\\l.lnk", 0x80070005u),
       "save the shell link C:\\l.lnk: error 0x80070005"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.status.ok()) << c.text << ": a failure is one even without a description";
    EXPECT_EQ(c.status.ToString(), c.text);
    EXPECT_EQ(c.status.message(), c.text);
    // A failure built from an operation carries no place, so its line stays 0.
    EXPECT_EQ(c.status.place().line, 0u);
  }
  EXPECT_EQ(ok.message(), "");
}

// Input that cannot be used says so whole and points at its place apart,
// through copies and into a StatusOr.
TEST(Status, AFailureOfInputKeepsItsPlace) {
  // The message keeps the whole text, and the place (file, line, column, key) travels beside it
  // rather than in path().
  const Status bad =
      Status::Failure("m.toml:3: version: not a version", {"m.toml", 3, 11, "version"});
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.message(), "m.toml:3: version: not a version");
  EXPECT_EQ(bad.path(), "");
  const Status copy = bad;
  // Converting the Status into a StatusOr keeps the place as well.
  const StatusOr<int> result = copy;
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.status().place().file, "m.toml");
  EXPECT_EQ(result.status().place().column, 11u);
  EXPECT_EQ(result.status().place().key, "version");
  EXPECT_EQ(Status::Failure("no place").place().key, "");
}

TEST(Status, CopiesAreIndependentAndMovesCarryTheCause) {
  Status original = Status::Failure("write", "C:\\x", 32);
  Status copy = original;
  original = Status::Failure("open", "C:\\y", 2);
  EXPECT_EQ(copy.ToString(), "write C:\\x: error 32");
  EXPECT_EQ(original.ToString(), "open C:\\y: error 2");
  const Status& same = copy;
  // Self-assignment through a reference must not clear the cause.
  copy = same;
  EXPECT_EQ(copy.path(), "C:\\x") << "assigned to itself, it keeps its cause";
  const Status moved = std::move(copy);
  EXPECT_EQ(moved.system_code(), 32u);
  // copy was moved from above; it is only assigned afterward, which gives it a usable value again.
  copy = Status::Ok();
  EXPECT_TRUE(copy.ok());
}

TEST(Status, AnHresultOfTheSystemIsClassifiedAsItsErrorCode) {
  // An HRESULT of the 0x8007 family yields its low 16 bits, so 0x80070005 gives 5; other HRESULTs
  // and plain codes pass through unchanged.
  EXPECT_EQ(SystemErrorOfHresult(0x80070005u), 5u);
  EXPECT_EQ(SystemErrorOfHresult(0x80004005u), 0x80004005u) << "E_FAIL wraps no system code";
  EXPECT_EQ(SystemErrorOfHresult(32u), 32u);
  // code() classifies through that mapping: 5 is access denied, 0x70 (112) is disk full, and
  // anything else an I/O error.
  EXPECT_EQ(Status::Failure("save", "x", 0x80070005u).code(), StatusCode::kAccessDenied);
  EXPECT_EQ(Status::Failure("save", "x", 0x80070070u).code(), StatusCode::kDiskFull);
  EXPECT_EQ(Status::Failure("save", "x", 0x80004005u).code(), StatusCode::kIoError);
}

TEST(StatusOr, HoldsAValueOrTheCause) {
  StatusOr<std::unique_ptr<int>> value = std::make_unique<int>(7);
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value.value(), 7);
  // value() on an rvalue moves the unique_ptr out of the StatusOr.
  std::unique_ptr<int> taken = std::move(value).value();
  EXPECT_EQ(*taken, 7);

  const StatusOr<std::unique_ptr<int>> failed = Status::Failure("open", "C:\\z", 3);
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.status().ToString(), "open C:\\z: error 3");
}

TEST(Text, LowerCaseBackslashAndReplacement) {
  // The byte 0xC4 lies above ASCII and is left as it is.
  EXPECT_EQ(AsciiLower("C:\\WINDOWS\\Sys\xC4"), "c:\\windows\\sys\xC4") << "only ASCII letters";
  EXPECT_EQ(WithBackslash(""), "\\");
  EXPECT_EQ(WithBackslash("C:\\a"), "C:\\a\\");
  EXPECT_EQ(WithBackslash("C:\\a\\"), "C:\\a\\");
  EXPECT_EQ(ReplaceAll("aXbXc", "X", "--"), "a--b--c");
  // Matching resumes after each replacement: in "aaa" the "aa" at 0 is replaced, leaving one "a",
  // so "ba".
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba") << "left to right, no overlaps";
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc") << "nothing to find";
  EXPECT_EQ(ReplaceAll("vrtl0001.tmp", ".tmp", ".exe"), "vrtl0001.exe");
}

}  // namespace
}  // namespace lumiset
