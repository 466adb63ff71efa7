// 29h, parse a file name into an FCB: drive, name and extension fields, wildcards, separators,
// terminators, and the flags that keep fields the text does not give.
#include <gtest/gtest.h>

#include <string>

#include "machine/dos/fcb_parse.h"

using machine::dos::FcbFields;
using machine::dos::parse_fcb_name;

namespace {

struct ParseCase {
  std::string text;
  std::uint8_t flags;
  std::uint8_t drive;        // what the call leaves in the drive byte
  const char* name;          // the 11 name bytes
  std::uint8_t result;       // AL
  std::size_t consumed;      // how far SI moves
};

// Every case starts from drive 5 and the fields "OLDNAME OLD", so the keep flags show.
const ParseCase parse_cases[] = {
    {"file.txt", 0x00, 0, "FILE    TXT", 0x00, 8},
    {"  c:demo.com rest", 0x00, 3, "DEMO    COM", 0x00, 12},
    {"C:", 0x00, 3, "           ", 0x00, 2},
    {"a:x", 0x00, 1, "X          ", 0xFF, 3},  // no drive A: here; the name is parsed still
    {"*.*", 0x00, 0, "???????????", 0x01, 3},
    {"ab*x.c?x", 0x00, 0, "AB??????C?X", 0x01, 8},
    {"fi?e", 0x00, 0, "FI?E       ", 0x01, 4},
    {"verylongname.text", 0x00, 0, "VERYLONGTEX", 0x00, 17},  // the rest of a field is dropped
    {",file", 0x01, 0, "FILE       ", 0x00, 5},
    {" = file", 0x01, 0, "FILE       ", 0x00, 7},
    {",file", 0x00, 0, "           ", 0x00, 0},  // without flag 1 the separator ends the name
    {"file.txt/switch", 0x00, 0, "FILE    TXT", 0x00, 8},
    {"a+b", 0x00, 0, "A          ", 0x00, 1},
    {"file\tnext", 0x00, 0, "FILE       ", 0x00, 4},
    {"file.txt\r", 0x00, 0, "FILE    TXT", 0x00, 8},
    {"c:\\dir\\file", 0x00, 3, "           ", 0x00, 2},  // no paths: the backslash ends it
    {"", 0x0E, 5, "OLDNAME OLD", 0x00, 0},
    {"", 0x00, 0, "           ", 0x00, 0},
    {"new", 0x08, 0, "NEW     OLD", 0x00, 3},
    {"new", 0x04, 0, "NEW        ", 0x00, 3},
    {".ext", 0x04, 0, "OLDNAME EXT", 0x00, 4},
    {"name.", 0x08, 0, "NAME       ", 0x00, 5},  // a dot gives an (empty) extension
    {"x.y", 0x02, 5, "X       Y  ", 0x00, 3},
    {"d:", 0x02, 4, "           ", 0xFF, 2},
};

}  // namespace

TEST(FcbParse, FieldsResultAndStopFollowDos) {
  for (const auto& c : parse_cases) {
    FcbFields fields;
    fields.drive = 5;
    const std::string old_name = "OLDNAME OLD";
    std::copy(old_name.begin(), old_name.end(), fields.name.begin());
    const auto parsed = parse_fcb_name(c.text, c.flags, fields);
    EXPECT_EQ(std::string(fields.name.data(), fields.name.size()), c.name) << "text: '" << c.text << "'";
    EXPECT_EQ(fields.drive, c.drive) << "text: '" << c.text << "'";
    EXPECT_EQ(parsed.result, c.result) << "text: '" << c.text << "'";
    EXPECT_EQ(parsed.consumed_bytes, c.consumed) << "text: '" << c.text << "'";
  }
}
