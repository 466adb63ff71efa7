// DOS names made absolute without the disk: 8.3 rules, case, separators, the drive prefix, "."
// and "..", devices, and names that try to climb out of the drive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/dos/dos_name.h"

using machine::dos::DosError;
using machine::dos::DosPath;
using machine::dos::normalise;

namespace {

struct NameCase {
  std::string name;
  std::vector<std::string> current;
  const char* expected;  // the absolute name, or "error N"
};

std::string outcome(const DosPath& path) {
  if (!path.ok()) return "error " + std::to_string(static_cast<int>(path.error));
  std::string text = path.text();
  if (path.wildcards) text += " (wildcards)";
  if (path.names_directory) text += " (directory)";
  return text;
}

const NameCase name_cases[] = {
    // case, separators, drive prefix, relative and absolute
    {"demo.com", {}, "\\DEMO.COM"},
    {"Demo.Com", {"SUB"}, "\\SUB\\DEMO.COM"},
    {"c:demo.com", {"SUB"}, "\\SUB\\DEMO.COM"},
    {"C:\\demo.com", {"SUB"}, "\\DEMO.COM"},
    {"/dir/file", {}, "\\DIR\\FILE"},
    {"dir/sub\\x.y", {"A"}, "\\A\\DIR\\SUB\\X.Y"},
    {"FILE.", {}, "\\FILE"},
    {"NAME1234.EXT", {}, "\\NAME1234.EXT"},
    {"$#&!(~).{-}", {}, "\\$#&!(~).{-}"},
    // "." and ".." inside the drive
    {".", {"A", "B"}, "\\A\\B (directory)"},
    {"..", {"A", "B"}, "\\A (directory)"},
    {"..\\X", {"A", "B"}, "\\A\\X"},
    {".\\..\\..\\X", {"A", "B"}, "\\X"},
    {"A\\..\\B", {}, "\\B"},
    {"C:\\", {"A"}, "\\ (directory)"},
    {"\\", {"A"}, "\\ (directory)"},
    {"SUB\\", {}, "\\SUB (directory)"},
    // climbing out: ".." never passes the root
    {"..", {}, "error 3"},
    {"..\\..\\etc\\passwd", {"A"}, "error 3"},
    {"C:\\..\\x", {}, "error 3"},
    {"\\A\\..\\..\\B", {}, "error 3"},
    {"/etc/passwd", {}, "\\ETC\\PASSWD"},  // absolute from the drive's root, never the host's
    // names that are not 8.3: a bad last part is "file not found", a bad directory "path not found"
    {"LONGFILENAME.TXT", {}, "error 2"},
    {"FILE.TEXT", {}, "error 2"},
    {"A.B.C", {}, "error 2"},
    {".PROFILE", {}, "error 2"},
    {"A+B", {}, "error 2"},
    {"A B", {}, "error 2"},
    {"LONGDIRECTORY\\X", {}, "error 3"},
    {"*\\X", {}, "error 3"},
    {"A\\\\B", {}, "error 3"},
    {"\\\\server\\x", {}, "error 3"},
    {"...", {}, "error 2"},
    {"", {}, "error 3"},
    {"C:", {}, "error 3"},
    {"A:FILE", {}, "error 3"},
    {"D:\\FILE", {}, "error 3"},
    {std::string(130, 'A'), {}, "error 3"},
    // wildcards in the last part
    {"*.*", {"A"}, "\\A\\????????.??? (wildcards)"},
    {"a*.c?", {}, "\\A???????.C? (wildcards)"},
    {"*", {}, "\\???????? (wildcards)"},
    // devices, anywhere and with any extension or a colon
    {"CON", {}, "CON"},
    {"con:", {}, "CON"},
    {"nul.txt", {}, "NUL"},
    {"C:\\SUB\\AUX", {}, "AUX"},
    {"prn", {"A"}, "PRN"},
    {"CONFIG.SYS", {}, "\\CONFIG.SYS"},
};

}  // namespace

TEST(DosName, NamesBecomeAbsoluteOrFailAsDosDoes) {
  for (const auto& c : name_cases) {
    EXPECT_EQ(outcome(normalise(c.name, c.current)), c.expected) << "name: " << c.name;
  }
}

TEST(DosName, FcbFormRoundTripsAndMatchesWildcards) {
  using machine::dos::fcb_matches;
  using machine::dos::from_fcb_name;
  using machine::dos::to_fcb_name;
  const auto fcb = [](const char* text, bool wild = false) { return *to_fcb_name(text, wild); };
  EXPECT_EQ(std::string(fcb("ab.c").data(), 11), "AB      C  ");
  EXPECT_EQ(from_fcb_name(fcb("ab.c")), "AB.C");
  EXPECT_EQ(from_fcb_name(fcb("noext")), "NOEXT");

  struct Match {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Match matches[] = {
      {"*.*", "ANY.TXT", true},      {"*.*", "NOEXT", true},      {"*", "NOEXT", true},
      {"*", "HAS.EXT", false},       {"*.TXT", "A.TXT", true},    {"*.TXT", "A.TX", false},
      {"A?C", "ABC", true},          {"A?C", "AC", false},        {"A?C.*", "A.C", false},
      {"DEMO.CO?", "DEMO.CO", true}, {"D*X.COM", "DEMO.COM", true},  // * ends the name field
  };
  for (const auto& m : matches)
    EXPECT_EQ(fcb_matches(fcb(m.pattern, true), fcb(m.name)), m.matches) << m.pattern << " / " << m.name;
}
