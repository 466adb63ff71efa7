// Drive C: on a host folder: DOS names find host entries whatever their case, and nothing outside
// the folder (links that lead out, absolute links, "..") can be named.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "machine/dos/drive.h"
#include "../support/temp_folder.h"

using machine::dos::Drive;
using machine::dos::DosError;
using machine::dos::EntryKind;
using machine::dos::from_fcb_name;
namespace fs = std::filesystem;

namespace {

class DriveTest : public ::testing::Test {
 protected:
  DriveTest() {
    folder.write("Demo.com", "demo");
    folder.write("DATA/ReadMe.txt", "read me");
    fs::create_directories(folder.path() / "DATA" / "SUB");
    folder.write("longfilename.txt", "long");
    folder.write("a.txt", "lower");
    folder.write("A.TXT", "upper");
    outside.write("SECRET.TXT", "secret");
    fs::create_symlink(outside / "SECRET.TXT", folder.path() / "OUT.TXT");
    fs::create_symlink("../outside", folder.path() / "OUTDIR");
    fs::create_symlink("/etc", folder.path() / "ETC");
    fs::create_symlink("DATA/ReadMe.txt", folder.path() / "INSIDE.TXT");
    fs::create_symlink("nowhere", folder.path() / "DANGLING");
    ::mkfifo((folder.path() / "PIPE").c_str(), 0600);
  }

  // "kind host-path" relative to the drive, or "error N".
  std::string where(const char* name) {
    const auto located = drive.locate(name);
    if (!located.ok()) return "error " + std::to_string(static_cast<int>(located.error()));
    const char* kinds[] = {"missing", "file", "directory", "device"};
    std::string text = kinds[static_cast<int>(located->kind)];
    if (located->kind != EntryKind::device) {
      EXPECT_TRUE(drive.inside(located->path)) << located->path;
      text += " " + located->path.lexically_relative(drive.root()).generic_string();
    }
    return text;
  }

  // The drive, and beside it a folder that no DOS name may reach.
  test_support::TempFolder base{"drive"};
  test_support::TempFolder folder{base, "drive"};
  test_support::TempFolder outside{base, "outside"};
  Drive drive{folder.path()};
};

}  // namespace

TEST_F(DriveTest, NamesFindHostEntriesInsideTheFolderOnly) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"DEMO.COM", "file Demo.com"},
      {"c:\\demo.com", "file Demo.com"},
      {"data\\readme.txt", "file DATA/ReadMe.txt"},
      {"DATA", "directory DATA"},
      {"DATA\\SUB\\", "directory DATA/SUB"},
      {"\\", "directory ."},
      {"DATA\\NEW.TXT", "missing DATA/NEW.TXT"},
      {"new.txt", "missing NEW.TXT"},
      {"NODIR\\X", "error 3"},
      {"DEMO.COM\\X", "error 3"},
      {"DEMO.COM\\", "error 3"},
      {"A.TXT", "file A.TXT"},              // of two names that differ in case, the first in byte order
      {"LONGFILE.TXT", "missing LONGFILE.TXT"},  // a host name that is not 8.3 is not there
      {"INSIDE.TXT", "file DATA/ReadMe.txt"},    // a link within the folder is followed
      {"OUT.TXT", "missing OUT.TXT"},            // a link that leads out is not there
      {"OUTDIR\\SECRET.TXT", "error 3"},
      {"ETC\\PASSWD", "error 3"},
      {"DANGLING", "missing DANGLING"},
      {"PIPE", "missing PIPE"},
      {"..\\OUTSIDE\\SECRET.TXT", "error 3"},
      {"..\\..\\etc\\passwd", "error 3"},
      {"C:\\..\\x", "error 3"},
      {"/etc/passwd", "error 3"},
      {"con", "device"},
  };
  for (const auto& c : cases) EXPECT_EQ(where(c.name), c.expected) << "name: " << c.name;
}

TEST_F(DriveTest, ListingShowsWhatDosCanName) {
  std::vector<std::string> names;
  for (const auto& entry : drive.list(drive.root())) names.push_back(from_fcb_name(entry.name));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "DATA", "DEMO.COM", "INSIDE.TXT"}));
}

TEST_F(DriveTest, CurrentDirectoryMovesWithinTheDrive) {
  EXPECT_EQ(drive.change_directory("data"), DosError::none);
  EXPECT_EQ(drive.change_directory("sub"), DosError::none);
  EXPECT_EQ(drive.current_directory_text(), "DATA\\SUB");
  EXPECT_EQ(where("..\\readme.txt"), "file DATA/ReadMe.txt");

  EXPECT_EQ(drive.change_directory("\\NOPE"), DosError::path_not_found);
  EXPECT_EQ(drive.change_directory("\\DEMO.COM"), DosError::path_not_found);
  EXPECT_EQ(drive.change_directory("..\\..\\.."), DosError::path_not_found);
  EXPECT_EQ(drive.current_directory_text(), "DATA\\SUB");

  EXPECT_EQ(drive.change_directory(".."), DosError::none);
  EXPECT_EQ(where("README.TXT"), "file DATA/ReadMe.txt");
  EXPECT_EQ(drive.change_directory("C:\\"), DosError::none);
  EXPECT_EQ(drive.current_directory_text(), "");
}

TEST_F(DriveTest, CurrentDirectoryFitsTheBufferOf47h) {
  // Seven levels of eight letters make 62 bytes; an eighth would need 71.
  fs::path deep = folder.path();
  std::string dos = "\\";
  for (char c = 'A'; c <= 'H'; ++c) {
    deep /= std::string(8, c);
    dos += std::string(8, c) + "\\";
  }
  fs::create_directories(deep);
  EXPECT_EQ(drive.change_directory(dos.substr(0, 7 * 9)), DosError::none);
  EXPECT_EQ(drive.change_directory(dos), DosError::path_not_found);
  EXPECT_EQ(drive.current_directory_text().size(), 62u);
}
