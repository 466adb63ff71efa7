// 4Eh/4Fh and the DTA: wildcards, attributes, "." and "..", the DTA layout, and searches that
// survive deletion and interleave.
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "dos_fixture.h"
#include "machine/dos/host_io.h"

using namespace dos_files_test;
namespace fs = std::filesystem;

namespace {

// Runs DOS calls against a scratch drive and reads the answers back from guest memory. The fixture
// fills the folder and sets the DTA; search() then makes the first call and repeats the next one
// until it fails, taking each name out of the DTA. A next call is given no pattern: the search it
// continues is the one belonging to the DTA set at that moment, so set_dta has to come before it.
constexpr std::uint16_t dta_offset = 0x3000;

class Find : public DosFixture {
 protected:
  Find() {
    folder.write("A.TXT", "aaaa");
    folder.write("b.txt", "bb");
    folder.write("C.DOC", "c");
    folder.write("NOEXT", "");
    folder.write("longname.text", "hidden from DOS");
    fs::create_directories(folder.path() / "SUB");
    folder.write("SUB/X.DAT", "x");
    set_dta(dta_offset);
  }

  void set_dta(std::uint16_t offset) {
    Registers r;
    r.set_dx(offset);
    call(0x1A, r);
  }

  // Names in search order, or "error N" for a first call that fails.
  std::vector<std::string> search(const char* pattern, std::uint16_t attributes) {
    Registers r = named(pattern);
    r.set_cx(attributes);
    Answer a = call(0x4E, r);
    if (a.error != DosError::none) return {"error " + std::to_string(code(a.error))};
    std::vector<std::string> names;
    for (;;) {
      names.push_back(found_name(dta_offset));
      a = call(0x4F);
      if (a.error != DosError::none) {
        EXPECT_EQ(a.error, DosError::no_more_files);
        return names;
      }
    }
  }
  std::string found_name(std::uint16_t dta) {
    // The name starts at 1Eh; 13 bytes hold 8 + 1 + 3 characters and the ending zero, and whatever
    // follows that zero is cut off.
    std::string name = get_bytes(data_segment, static_cast<std::uint16_t>(dta + 0x1E), 13);
    return name.substr(0, name.find('\0'));
  }
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(Find, PatternsAndAttributesChooseEntries) {
  struct Case {
    const char* pattern;
    std::uint16_t attributes;
    Names expected;
  };
  // Attribute bits widen a search: 10h adds SUB, while 27h (read-only, hidden, system, archive)
  // adds nothing here. A bare * asks for an empty extension, so it finds NOEXT alone.
  // longname.text is in no list because its four-letter extension does not fit a DOS name. Error
  // 18 means no match, error 3 a path not found.
  const Case cases[] = {
      {"*.*", 0x00, {"A.TXT", "B.TXT", "C.DOC", "NOEXT"}},
      {"*.*", 0x10, {"A.TXT", "B.TXT", "C.DOC", "NOEXT", "SUB"}},
      {"*.*", 0x27, {"A.TXT", "B.TXT", "C.DOC", "NOEXT"}},
      {"*", 0x00, {"NOEXT"}},
      {"*.txt", 0x00, {"A.TXT", "B.TXT"}},
      {"?.DOC", 0x00, {"C.DOC"}},
      {"B.TXT", 0x00, {"B.TXT"}},
      {"SUB", 0x00, {"error 18"}},
      {"SUB", 0x10, {"SUB"}},
      {"SUB\\*.*", 0x10, {".", "..", "X.DAT"}},
      {"C:\\SUB\\*.*", 0x00, {"X.DAT"}},
      {"*.XYZ", 0x00, {"error 18"}},
      {"*.*", 0x08, {"error 18"}},  // no volume label
      {"NODIR\\*.*", 0x00, {"error 3"}},
      {"..\\*.*", 0x00, {"error 3"}},
  };
  for (const auto& c : cases) EXPECT_EQ(search(c.pattern, c.attributes), c.expected) << c.pattern << " " << c.attributes;
}

TEST_F(Find, ResultLandsInTheDtaLayout) {
  Registers r = named("A.TXT");
  ASSERT_EQ(call(0x4E, r).error, DosError::none);
  EXPECT_EQ(memory().read8(data_segment, dta_offset + 0x15), 0x20) << "attributes";
  EXPECT_EQ(memory().read16(data_segment, dta_offset + 0x1A), 4) << "size, low word";
  EXPECT_EQ(memory().read16(data_segment, dta_offset + 0x1C), 0) << "size, high word";
  // The explicit length 6 keeps the ending zero in the comparison.
  EXPECT_EQ(get_bytes(data_segment, dta_offset + 0x1E, 6), std::string("A.TXT\0", 6));
  struct stat st {};
  ASSERT_EQ(::stat((folder.path() / "A.TXT").c_str(), &st), 0);
  // The expected value comes from dos_stamp itself, so this checks where time and date are stored,
  // not the conversion.
  const machine::dos::DosStamp stamp = machine::dos::dos_stamp(st.st_mtime);
  EXPECT_EQ(memory().read16(data_segment, dta_offset + 0x16), stamp.time) << "the host's time of the file";
  EXPECT_EQ(memory().read16(data_segment, dta_offset + 0x18), stamp.date);
  Registers get;
  const Answer dta = call(0x2F, get);
  EXPECT_EQ(dta.regs.es, data_segment);
  EXPECT_EQ(dta.regs.bx(), dta_offset);
}

// A search that resumed by index in a fresh listing would fail here: with A.TXT gone, index 1 is
// C.DOC and B.TXT is passed over. SUB and longname.text are not found, which leaves 4 files to
// delete.
TEST_F(Find, DeletingWhileSearchingSkipsNothing) {
  Registers r = named("*.*");
  Answer a = call(0x4E, r);
  int deleted = 0;
  while (a.error == DosError::none) {
    EXPECT_EQ(call(0x41, named(found_name(dta_offset), 0x800)).error, DosError::none);
    ++deleted;
    a = call(0x4F);
  }
  EXPECT_EQ(deleted, 4);
  EXPECT_EQ(search("*.*", 0), Names{"error 18"});
}

TEST_F(Find, SearchesInTwoDtasGoOnIndependently) {
  constexpr std::uint16_t other_dta = 0x3100;
  Registers r = named("*.TXT");
  call(0x4E, r);
  set_dta(other_dta);
  r = named("SUB\\*.*");
  r.set_cx(0x10);
  call(0x4E, r);
  EXPECT_EQ(found_name(other_dta), ".");
  set_dta(dta_offset);
  // Must go on with *.TXT, although the search in SUB was started later.
  call(0x4F);
  EXPECT_EQ(found_name(dta_offset), "B.TXT");
  set_dta(other_dta);
  call(0x4F);
  EXPECT_EQ(found_name(other_dta), "..");
}
