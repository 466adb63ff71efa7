// The FCB calls as the first DOS utilities use them: create and write records, open and read
// them sequentially, at random and by blocks, size, truncate, delete and rename by pattern,
// search, and 29h through the call.
#include <filesystem>

#include "dos_fixture.h"
#include "machine/dos/fcb.h"

using namespace dos_files_test;
namespace fs = std::filesystem;
namespace fcb = machine::dos::fcb;

namespace {

// Exercises the FCB calls, where a file's position and size sit in a block of emulated memory
// instead of behind a handle. The constructor points the DTA at a fixed offset, make_fcb() lays
// out the block at another, and fcb_call() runs a function on that block, keeping the full answer
// in last and returning AL. Data goes through the DTA: fill_dta() before a write, dta_bytes()
// after a read. A test has one block and one DTA, so each make_fcb() wipes the state of the file
// before it.
constexpr std::uint16_t fcb_offset = 0x2000;
constexpr std::uint16_t dta_offset = 0x4000;

class Fcbs : public DosFixture {
 protected:
  Fcbs() {
    Registers r;
    r.set_dx(dta_offset);
    call(0x1A, r);
  }

  // A blank FCB for an 11-byte name ("NAME    EXT"), optionally extended with attributes.
  machine::dos::Fcb make_fcb(const std::string& name, std::optional<std::uint8_t> extended = std::nullopt) {
    // 44 bytes cover the longest form, a 7-byte extended prefix and a 37-byte FCB. Clearing them
    // removes what an earlier use left and sets drive 0, the default drive.
    for (std::uint16_t i = 0; i < 44; ++i) memory().write8(data_segment, static_cast<std::uint16_t>(fcb_offset + i), 0);
    if (extended) {
      memory().write8(data_segment, fcb_offset, fcb::extended_flag);
      memory().write8(data_segment, fcb_offset + fcb::extended_attribute, *extended);
    }
    machine::dos::Fcb f(memory(), {data_segment, fcb_offset});
    machine::dos::FcbName n;
    // Exactly 11 characters are taken, so the caller must pad name and extension with spaces to
    // full width.
    std::copy_n(name.begin(), n.size(), n.begin());
    f.set_name(fcb::name, n);
    return f;
  }
  std::uint8_t fcb_call(std::uint8_t function, std::uint16_t cx = 0) {
    Registers r;
    r.set_dx(fcb_offset);
    r.set_cx(cx);
    last = call(function, r);
    return last.regs.al();
  }
  // put_string() adds a zero after the text, so one byte past the data changes too.
  void fill_dta(const std::string& bytes) { put_string(dta_offset, bytes); }
  std::string dta_bytes(std::size_t count) { return get_bytes(data_segment, dta_offset, count); }

  Answer last;
};

// Counts the entries of /proc/self/fd, which needs Linux. The iterator's own descriptor is counted
// as well, so only the difference between two counts means anything.
int open_host_fds() {
  return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

}  // namespace

TEST_F(Fcbs, RecordsWrittenSequentiallyReadBackEveryWay) {
  auto f = make_fcb("NEW     DAT");
  ASSERT_EQ(fcb_call(0x16), fcb::ok);
  // Create replaces the default drive 0 with the real one, 3 for C:, and fills in the record size
  // of 128.
  EXPECT_EQ(f.byte(fcb::drive), 3);
  EXPECT_EQ(f.word(fcb::record_size), 128);
  f.set_byte(fcb::current_record, 0);
  fill_dta(std::string(128, 'a'));
  EXPECT_EQ(fcb_call(0x15), fcb::ok);
  fill_dta(std::string(128, 'b'));
  EXPECT_EQ(fcb_call(0x15), fcb::ok);
  EXPECT_EQ(f.byte(fcb::current_record), 2);
  EXPECT_EQ(f.dword(fcb::file_size), 256u);
  EXPECT_EQ(fcb_call(0x10), fcb::ok);
  EXPECT_EQ(folder.read("NEW.DAT"), std::string(128, 'a') + std::string(128, 'b'));

  // The new block lies at the same address, so f, a view of that memory, now shows this one.
  make_fcb("NEW     DAT");
  ASSERT_EQ(fcb_call(0x0F), fcb::ok);
  EXPECT_EQ(f.dword(fcb::file_size), 256u);
  EXPECT_EQ(f.word(fcb::current_block), 0);
  f.set_byte(fcb::current_record, 0);
  EXPECT_EQ(fcb_call(0x14), fcb::ok);
  EXPECT_EQ(dta_bytes(128), std::string(128, 'a'));
  EXPECT_EQ(fcb_call(0x14), fcb::ok);
  EXPECT_EQ(dta_bytes(1), "b");
  EXPECT_EQ(fcb_call(0x14), fcb::end_of_file);
  EXPECT_EQ(f.byte(fcb::current_record), 2) << "an end of file moves nothing";

  f.set_dword(fcb::random_record, 1);
  fill_dta("x");
  EXPECT_EQ(fcb_call(0x21), fcb::ok);
  EXPECT_EQ(dta_bytes(1), "b");
  EXPECT_EQ(f.byte(fcb::current_record), 1) << "21h moves current record to the random record";
  EXPECT_EQ(f.dword(fcb::random_record), 1u) << "and not on";

  // Records of 100 bytes: the third is 56 bytes of file and zeros.
  f.set_word(fcb::record_size, 100);
  f.set_dword(fcb::random_record, 0);
  // 256 bytes end inside the third 100-byte record, so 3 of the 5 come back, the last filled up
  // with 300 - 256 = 44 zeros. The random record moves from 0 to 3, past the end, and the next
  // call finds nothing.
  EXPECT_EQ(fcb_call(0x27, 5), fcb::partial_record);
  EXPECT_EQ(last.regs.cx(), 3);
  EXPECT_EQ(dta_bytes(300), std::string(128, 'a') + std::string(128, 'b') + std::string(44, '\0'));
  EXPECT_EQ(f.dword(fcb::random_record), 3u);
  EXPECT_EQ(fcb_call(0x27, 1), fcb::end_of_file);
  EXPECT_EQ(last.regs.cx(), 0);
}

TEST_F(Fcbs, BlockWritesSizeAndTruncation) {
  auto f = make_fcb("BLOCK   BIN");
  ASSERT_EQ(fcb_call(0x16), fcb::ok);
  f.set_word(fcb::record_size, 10);
  // Record 2 of 10 bytes starts at byte 20, so three records end at byte 50 and the random record
  // at 5, although nothing wrote the first 20 bytes.
  f.set_dword(fcb::random_record, 2);
  fill_dta("0123456789abcdefghijABCDEFGHIJ");
  EXPECT_EQ(fcb_call(0x28, 3), fcb::ok);
  EXPECT_EQ(last.regs.cx(), 3);
  EXPECT_EQ(f.dword(fcb::random_record), 5u);
  EXPECT_EQ(fs::file_size(folder.path() / "BLOCK.BIN"), 50u);

  f.set_word(fcb::record_size, 7);
  EXPECT_EQ(fcb_call(0x23), fcb::ok);
  EXPECT_EQ(f.dword(fcb::random_record), 8u) << "50 bytes are 8 records of 7, the last partial";

  f.set_word(fcb::record_size, 10);
  f.set_dword(fcb::random_record, 1);
  EXPECT_EQ(fcb_call(0x28, 0), fcb::ok);
  EXPECT_EQ(fs::file_size(folder.path() / "BLOCK.BIN"), 10u) << "CX = 0 cuts at the random record";

  // A block is 128 records, so the random record becomes 2 * 128 + 5 = 261.
  f.set_word(fcb::current_block, 2);
  f.set_byte(fcb::current_record, 5);
  fcb_call(0x24);
  EXPECT_EQ(f.dword(fcb::random_record), 261u);

  // From 64-byte records on, the random record has three bytes; the fourth is the program's.
  f.set_word(fcb::record_size, 64);
  f.set_dword(fcb::random_record, 0xAB000002);
  fcb_call(0x24);
  // 261 is 0x000105 in the low three bytes; the 0xAB above them has to survive.
  EXPECT_EQ(f.dword(fcb::random_record), 0xAB000105u);
}

TEST_F(Fcbs, OpenFailsForWhatIsNotThere) {
  make_fcb("MISSING TXT");
  EXPECT_EQ(fcb_call(0x0F), fcb::failed);
  folder.write("THERE.TXT", "x");
  auto f = make_fcb("THERE   TXT");
  f.set_byte(fcb::drive, 1);  // A:
  EXPECT_EQ(fcb_call(0x0F), fcb::failed);
  // The pattern would match THERE.TXT, but open takes no wildcards.
  make_fcb("THE?E   TXT");
  EXPECT_EQ(fcb_call(0x0F), fcb::failed);
  make_fcb("THERE   TXT");
  EXPECT_EQ(fcb_call(0x0F), fcb::ok);
  // The file's single byte cannot fill a 128-byte record.
  EXPECT_EQ(fcb_call(0x14), fcb::partial_record);
}

TEST_F(Fcbs, AnOpenFcbHoldsNoHostFile) {
  folder.write("LEFT.TXT", "left open");
  const int before = open_host_fds();
  // No round closes its FCB, and the block is wiped each time. A hundred rounds are far more than
  // the 20 handles of a process, so an open that kept a handle or a host file would show in the
  // counts below.
  for (int i = 0; i < 100; ++i) {
    make_fcb("LEFT    TXT");
    ASSERT_EQ(fcb_call(0x0F), fcb::ok);
    fcb_call(0x14);
  }
  EXPECT_EQ(open_host_fds(), before);
  EXPECT_EQ(dos.files().open_count(), 3u);
}

TEST_F(Fcbs, DeleteAndRenameByPattern) {
  for (const char* name : {"A1.TMP", "A2.TMP", "B.TMP", "KEEP.TXT"}) folder.write(name, name);
  auto f = make_fcb("A?      TMP");
  EXPECT_EQ(fcb_call(0x13), fcb::ok);
  EXPECT_FALSE(folder.exists("A1.TMP"));
  EXPECT_FALSE(folder.exists("A2.TMP"));
  EXPECT_TRUE(folder.exists("B.TMP"));
  EXPECT_EQ(fcb_call(0x13), fcb::failed) << "nothing left to delete";

  folder.write("C.TMP", "c");
  make_fcb("????????TMP");
  // A question mark in the new name keeps the old letter at that position, so B.TMP becomes B.BAK.
  // B.TMP was filled with its own name, which shows below where it went.
  const machine::dos::FcbName to = {'?', '?', '?', '?', '?', '?', '?', '?', 'B', 'A', 'K'};
  f.set_name(fcb::rename_name, to);
  EXPECT_EQ(fcb_call(0x17), fcb::ok);
  EXPECT_EQ(folder.read("B.BAK"), "B.TMP");
  EXPECT_EQ(folder.read("C.BAK"), "c");
  EXPECT_TRUE(folder.exists("KEEP.TXT"));

  make_fcb("B       BAK");
  const machine::dos::FcbName taken = {'C', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'B', 'A', 'K'};
  f.set_name(fcb::rename_name, taken);
  EXPECT_EQ(fcb_call(0x17), fcb::failed);
  EXPECT_EQ(folder.read("B.BAK"), "B.TMP");
}

TEST_F(Fcbs, SearchWritesDirectoryEntriesToTheDta) {
  folder.write("ONE.TXT", "1");
  folder.write("TWO.TXT", "22");
  fs::create_directories(folder.path() / "DIR.TXT");
  make_fcb("????????TXT");
  std::vector<std::string> names;
  // 11h starts the search and 12h goes on from it, so the FCB must stay untouched until AL reports
  // the end.
  for (std::uint8_t al = fcb_call(0x11); al == fcb::ok; al = fcb_call(0x12)) names.push_back(dta_bytes(12));
  // Each entry starts with the drive byte, 3 for C:, then the 11 name bytes. The directory DIR.TXT
  // matches the pattern but is left out of a plain search.
  EXPECT_EQ(names, (std::vector<std::string>{"\3ONE     TXT", "\3TWO     TXT"}));
  // The size is at 0x1C in a directory entry, one further here because of the drive byte. The
  // failed search that ended the loop must leave the last entry in the DTA.
  EXPECT_EQ(memory().read16(data_segment, dta_offset + 0x1D), 2) << "size of TWO.TXT";

  // Attribute 0x10 adds directories to the search, and the extended entry puts 7 bytes before the
  // drive byte.
  make_fcb("????????TXT", 0x10);
  names.clear();
  for (std::uint8_t al = fcb_call(0x11); al == fcb::ok; al = fcb_call(0x12)) names.push_back(get_bytes(data_segment, dta_offset + 7, 12));
  EXPECT_EQ(names, (std::vector<std::string>{"\3DIR     TXT", "\3ONE     TXT", "\3TWO     TXT"}));
  EXPECT_EQ(memory().read8(data_segment, dta_offset), 0xFF) << "an extended search gets an extended entry";
}

TEST_F(Fcbs, ParseNameMovesSiAndFillsTheFcb) {
  put_string(0x500, " c:readme.doc tail");
  Registers r;
  r.set_si(0x500);
  r.set_di(fcb_offset);
  // Flag 1 skips the leading space. SI then moves over 1 + 2 + 10 = 13 characters and stops at the
  // space before "tail".
  r.set_al(0x01);
  const Answer a = call(0x29, r);
  EXPECT_EQ(a.regs.al(), 0);
  EXPECT_EQ(a.regs.si(), 0x500 + 13);
  EXPECT_EQ(get_bytes(data_segment, fcb_offset, 12), "\3README  DOC");
}
