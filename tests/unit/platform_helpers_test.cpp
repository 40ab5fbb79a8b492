/*
 * Tests the path helpers against a FakePlatform: the System32 and Sysnative mapping for 32-bit
 * processes on 64-bit Windows, the tests for files and folders, the check that no link or reparse
 * point lies along a path, and EnsureFolderTree, which creates each missing folder of a path. Each
 * test builds its own fake, so no state carries from one test to the next.
 */
#include "base/platform_helpers.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/fake_platform.h"

namespace lumiset {
namespace {

using testing::FakePlatform;

TEST(SystemPathMapping, ExactCaseSensitiveReplacement) {
  struct Case {
    const char* in;
    bool wow64;
    const char* native;
    const char* sysnative;
  };
  // Replacement is case-sensitive and limited to a few spellings: Sysnative and sysnative map to
  // System32, system32 and System32 map to Sysnative, and SYSNATIVE stays as it is. Every
  // occurrence is replaced without regard to separators, and nothing changes when wow64 is false.
  const Case cases[] = {
      {"C:\\windows\\Sysnative\\a.scr", true, "C:\\windows\\System32\\a.scr",
       "C:\\windows\\Sysnative\\a.scr"},
      {"C:\\windows\\sysnative\\a.scr", true, "C:\\windows\\System32\\a.scr",
       "C:\\windows\\sysnative\\a.scr"},
      {"C:\\windows\\SYSNATIVE\\a.scr", true, "C:\\windows\\SYSNATIVE\\a.scr",
       "C:\\windows\\SYSNATIVE\\a.scr"},
      {"C:\\windows\\system32\\control.exe", true, "C:\\windows\\system32\\control.exe",
       "C:\\windows\\Sysnative\\control.exe"},
      {"C:\\windows\\System32\\x", true, "C:\\windows\\System32\\x", "C:\\windows\\Sysnative\\x"},
      {"C:\\windows\\Sysnative\\a.scr", false, "C:\\windows\\Sysnative\\a.scr",
       "C:\\windows\\Sysnative\\a.scr"},
      {"C:\\windows\\system32\\a", false, "C:\\windows\\system32\\a", "C:\\windows\\system32\\a"},
      {"system32system32", true, "system32system32", "SysnativeSysnative"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToNativeSystemPath(c.in, c.wow64), c.native) << c.in;
    EXPECT_EQ(ToSysnativePath(c.in, c.wow64), c.sysnative) << c.in;
  }
}

TEST(PathTests, FilesFoldersAndMissingPaths) {
  FakePlatform fs;
  fs.AddFile("C:\\data\\file.txt", "x");
  EXPECT_TRUE(PathIsFile(fs, "C:\\data\\file.txt"));
  // Lookups ignore letter case, as Windows paths do.
  EXPECT_TRUE(FileExists(fs, "C:\\DATA\\FILE.TXT"));
  EXPECT_FALSE(FileExists(fs, "C:\\data")) << "a folder is no file";
  EXPECT_FALSE(PathIsFile(fs, "C:\\data\\missing"));
  EXPECT_FALSE(FileExists(fs, "C:\\data\\missing"));
  // An empty path is neither a file nor an existing one.
  EXPECT_FALSE(PathIsFile(fs, ""));
  EXPECT_FALSE(FileExists(fs, ""));
}

// A user may put a link anywhere in his own folders; a write or deletion
// there must never follow one, whether the system shows it as a reparse
// point or only leads elsewhere through it.
TEST(CheckNoLinkOnTheWay, RefusesAnyLinkFromTheDriveOn) {
  struct Case {
    const char* what;
    const char* path;
    std::function<void(FakePlatform&)> arrange;
    const char* refused_at;  // nullptr: accepted
  };
  // refused_at is the prefix the refusal must report, so the check names the first linked
  // component, searching from the drive downward.
  const Case cases[] = {
      {"plain folders", "C:\\Users\\me\\Desktop\\x.lnk", nullptr, nullptr},
      {"nothing exists yet", "C:\\Elsewhere\\new\\x.lnk", nullptr, nullptr},
      {"a junction in the middle", "C:\\Users\\me\\Desktop\\x.lnk",
       [](FakePlatform& fs) { fs.reparse_points.insert("c:\\users\\me"); }, "C:\\Users\\me"},
      {"a junction at the drive's first folder", "C:\\Users\\me\\Desktop\\x.lnk",
       [](FakePlatform& fs) { fs.reparse_points.insert("c:\\users"); }, "C:\\Users"},
      {"a file link that no attribute shows", "C:\\Users\\me\\Desktop\\x.lnk",
       [](FakePlatform& fs) {
         fs.AddFile("C:\\Users\\me\\Desktop\\x.lnk");
         fs.AddFile("C:\\protected.cfg");
         // This link exists only in symbolic_links and has no reparse attribute, so the check must
         // resolve the path and not just read attributes.
         fs.symbolic_links["c:\\users\\me\\desktop\\x.lnk"] = "C:\\protected.cfg";
       },
       "C:\\Users\\me\\Desktop\\x.lnk"},
      {"a folder link below, the link not yet made", "C:\\Users\\me\\Desktop\\Co\\x.lnk",
       [](FakePlatform& fs) {
         fs.AddFolder("C:\\Users\\me\\Desktop\\Co");
         // The folder is a link and the file under it does not exist yet, so the last existing
         // component is the one that leads elsewhere.
         fs.symbolic_links["c:\\users\\me\\desktop\\co"] = "C:\\Windows\\System32";
       },
       "C:\\Users\\me\\Desktop\\Co"},
  };
  for (const Case& c : cases) {
    FakePlatform fs;
    // Every case starts with the Desktop folder present, so the plain case has real components to
    // check.
    fs.AddFolder("C:\\Users\\me\\Desktop");
    if (c.arrange) c.arrange(fs);
    const Status checked = CheckNoLinkOnTheWay(fs, c.path);
    if (!c.refused_at) {
      EXPECT_TRUE(checked) << c.what << ": " << checked.ToString();
      continue;
    }
    // A refusal comes back as kAccessDenied.
    EXPECT_EQ(checked.code(), StatusCode::kAccessDenied) << c.what;
    EXPECT_TRUE(checked.path().starts_with(c.refused_at)) << c.what << ": " << checked.ToString();
  }
}

TEST(EnsureFolderTree, CreatesEachMissingComponent) {
  FakePlatform fs;
  // A bare drive letter without a backslash is refused while the drive root is accepted, and a
  // trailing backslash is allowed.
  EXPECT_FALSE(EnsureFolderTree(fs, "C:"));
  EXPECT_TRUE(EnsureFolderTree(fs, "C:\\"));
  EXPECT_TRUE(EnsureFolderTree(fs, "C:\\A\\B\\"));
  EXPECT_TRUE(fs.HasFolder("C:\\A"));
  EXPECT_TRUE(fs.HasFolder("C:\\A\\B"));
  EXPECT_TRUE(EnsureFolderTree(fs, "C:\\A\\B\\C"));
  EXPECT_TRUE(fs.HasFolder("C:\\A\\B\\C"));
}

TEST(EnsureFolderTree, StopsAtAComponentThatIsAFile) {
  FakePlatform fs;
  fs.AddFile("C:\\A\\file");
  // A file in the way stops the creation, and nothing below it is made.
  EXPECT_FALSE(EnsureFolderTree(fs, "C:\\A\\file\\B"));
  EXPECT_FALSE(fs.HasFolder("C:\\A\\file\\B"));
}

TEST(EnsureFolderTree, RefusesOverlongPathsAndReportsRefusedCreations) {
  FakePlatform fs;
  // A 300-character component makes the path too long, and no shorter prefix folder is left
  // behind.
  EXPECT_FALSE(EnsureFolderTree(fs, "C:\\" + std::string(300, 'a')));
  EXPECT_FALSE(fs.HasFolder("C:\\" + std::string(255, 'a')));
  // The fake refuses to create anything in this folder, so making sub fails and the call must
  // report that failure.
  fs.unwritable_folders.insert("c:\\locked");
  fs.AddFolder("C:\\locked");
  EXPECT_FALSE(EnsureFolderTree(fs, "C:\\locked\\sub\\deeper"));
}

TEST(EnsureFolderTree, NetworkPathsCreateWhatTheyCan) {
  FakePlatform fs;
  // On a UNC path, whatever can be created is made and the call reports success.
  EXPECT_TRUE(EnsureFolderTree(fs, "\\\\server\\share\\dir"));
}

TEST(EnsureFolderTree, AnExistingTreeIsEnoughAndAMissingDriveIsNot) {
  FakePlatform fs;
  EXPECT_FALSE(EnsureFolderTree(fs, ""));
  EXPECT_TRUE(EnsureFolderTree(fs, "C:\\X\\Y\\"));
  EXPECT_TRUE(EnsureFolderTree(fs, "C:\\X\\Y\\")) << "existing";
  EXPECT_TRUE(fs.HasFolder("C:\\X\\Y"));
  // A drive the fake does not have cannot be created, and a relative path has no root to start
  // from.
  EXPECT_FALSE(EnsureFolderTree(fs, "Q:\\new\\")) << "no such drive";
  EXPECT_FALSE(EnsureFolderTree(fs, "relative\\"));
}

}  // namespace
}  // namespace lumiset
