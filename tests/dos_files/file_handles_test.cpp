// The handle calls on drive C:: create, open, read, write, seek, close, dup, attributes, date and
// time, device information, and the DOS errors for what a program gets wrong.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

#include "dos_fixture.h"
#include "machine/dos/host_io.h"

using namespace dos_files_test;
namespace fs = std::filesystem;

namespace {

// Exercises the handle calls on a scratch drive, checking what a call returns and often also what
// the host folder then holds. Handles come from create() or open() and go through read(), write()
// and seek(); reads and writes share the fixture's one buffer, so a result must be taken before
// the next transfer. Several tests end by counting open files, where 3 is the level the standard
// devices leave. Some change host permissions or process limits and put them back themselves.
class FileHandles : public DosFixture {};

fs::perms permissions_of(const fs::path& p) { return fs::status(p).permissions(); }

}  // namespace

TEST_F(FileHandles, WrittenBytesReadBackThroughTheFilePointer) {
  const Answer created = create("notes.txt");
  ASSERT_EQ(created.error, DosError::none);
  const std::uint16_t h = created.ax();
  EXPECT_GE(h, 5) << "handles 0-4 are taken";
  EXPECT_EQ(write(h, "hello world").ax(), 11);
  EXPECT_EQ(folder.read("NOTES.TXT"), "hello world");  // a new name takes DOS's upper case

  // The second argument is the origin: 0 the start, 1 the current position, 2 the end. After five
  // bytes, one step on gives 6 and skips the space; 5 back from the end gives 11 - 5 = 6 again.
  EXPECT_EQ(seek(h, 0, 0), 0u);
  EXPECT_EQ(read(h, 5), "hello");
  EXPECT_EQ(seek(h, 1, 1), 6u);
  EXPECT_EQ(read(h, 100), "world");  // a short read at the end
  EXPECT_EQ(read(h, 100), "");
  EXPECT_EQ(seek(h, 2, -5), 6u);
  EXPECT_EQ(read(h, 5), "world");
  // A position beyond the end is no error; only the read there comes back empty.
  EXPECT_EQ(seek(h, 0, 0x12345), 0x12345u);  // DX:AX hold the whole 32-bit position
  EXPECT_EQ(read(h, 5), "");
  EXPECT_EQ(close(h), DosError::none);
  EXPECT_EQ(close(h), DosError::invalid_handle);
}

TEST_F(FileHandles, CreateTruncatesAndOpenFindsAnyCase) {
  folder.write("Demo.com", "old contents");
  const Answer opened = open("DEMO.COM", 0);
  ASSERT_EQ(opened.error, DosError::none);
  EXPECT_EQ(read(opened.ax(), 3), "old");
  const Answer created = create("demo.com");
  ASSERT_EQ(created.error, DosError::none);
  EXPECT_EQ(folder.read("Demo.com"), "");  // the same host file, emptied, and no second one
  // The host may tell Demo.com from DEMO.COM, so a create that missed the existing entry would
  // leave two files here.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST_F(FileHandles, WriteOfNothingCutsOrExtendsAtThePointer) {
  const std::uint16_t h = create("size.dat").ax();
  write(h, "0123456789");
  // A write of no bytes sets the file's length to the pointer: at 4 the ten bytes are cut to four,
  // and at 6 the file grows again with zeros.
  seek(h, 0, 4);
  EXPECT_EQ(write(h, "").ax(), 0);
  EXPECT_EQ(folder.read("SIZE.DAT"), "0123");
  seek(h, 0, 6);
  write(h, "");
  // The length is given because the literal would otherwise end at its first zero byte.
  EXPECT_EQ(folder.read("SIZE.DAT"), std::string("0123\0\0", 6));
}

TEST_F(FileHandles, AccessModesAndReadOnlyFilesAreEnforced) {
  folder.write("DATA.TXT", "data");
  const std::uint16_t reading = open("DATA.TXT", 0).ax();
  EXPECT_EQ(write(reading, "x").error, DosError::access_denied);
  const std::uint16_t writing = open("DATA.TXT", 1).ax();
  EXPECT_EQ(read(writing, 1), "error 5");
  // Modes 0, 1 and 2 are read, write and both; 3 is none of them.
  EXPECT_EQ(open("DATA.TXT", 3).error, DosError::invalid_access);

  // Taking away the owner's write permission is what makes the file read-only to DOS.
  fs::permissions(folder.path() / "DATA.TXT", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(open("DATA.TXT", 2).error, DosError::access_denied);
  EXPECT_EQ(open("DATA.TXT", 1).error, DosError::access_denied);
  EXPECT_EQ(open("DATA.TXT", 0).error, DosError::none);
  EXPECT_EQ(create("DATA.TXT").error, DosError::access_denied);
  // The host decides a deletion by the folder's permissions, not the file's, so this refusal has
  // to come from the DOS side.
  EXPECT_EQ(call(0x41, named("DATA.TXT")).error, DosError::access_denied);
  EXPECT_EQ(folder.read("DATA.TXT"), "data");
}

TEST_F(FileHandles, BadNamesAndClimbsOutGetDosErrorsAndTouchNothing) {
  outside.write("SECRET.TXT", "secret");
  fs::create_symlink(outside / "SECRET.TXT", folder.path() / "OUT.TXT");
  fs::create_symlink(outside.path(), folder.path() / "OUTDIR");
  fs::create_directories(folder.path() / "SUB");
  folder.write("SUB/FULL.TXT", "x");
  folder.write("HERE.TXT", "here");
  struct Case {
    std::uint8_t function;
    // AL is the access mode for 3Dh and the subfunction for 43h, where 0 reads the attributes.
    std::uint8_t al;
    const char* name;
    DosError expected;
  };
  // Every case must fail, so none changes the folder for those after it. For open, a bad last part
  // is file_not_found and a bad directory before it path_not_found, and a link that leads out
  // counts as missing. Removing or changing to a missing directory gives path_not_found even for
  // the last part.
  const Case cases[] = {
      {0x3D, 0, "MISSING.TXT", DosError::file_not_found},
      {0x3D, 0, "NODIR\\X.TXT", DosError::path_not_found},
      {0x3D, 0, "..\\..\\etc\\passwd", DosError::path_not_found},
      {0x3D, 0, "C:\\..\\x", DosError::path_not_found},
      {0x3D, 0, "/etc/passwd", DosError::path_not_found},
      {0x3D, 0, "..\\outside\\SECRET.TXT", DosError::path_not_found},
      {0x3D, 2, "OUT.TXT", DosError::file_not_found},
      {0x3D, 0, "OUTDIR\\SECRET.TXT", DosError::path_not_found},
      {0x3D, 0, "LONGFILENAME.TXT", DosError::file_not_found},
      {0x3D, 0, "*.TXT", DosError::file_not_found},
      {0x3D, 0, "SUB", DosError::access_denied},
      {0x3D, 0, "D:\\HERE.TXT", DosError::path_not_found},
      {0x3C, 0, "OUT.TXT", DosError::access_denied},  // a link that leads out is never written
      {0x3C, 0, "OUTDIR\\NEW.TXT", DosError::path_not_found},
      {0x3C, 0, "..\\NEW.TXT", DosError::path_not_found},
      {0x3C, 0, "NODIR\\NEW.TXT", DosError::path_not_found},
      {0x3C, 0, "A?.TXT", DosError::path_not_found},
      {0x3C, 0, "SUB", DosError::access_denied},
      {0x5B, 0, "HERE.TXT", DosError::file_exists},
      {0x41, 0, "MISSING.TXT", DosError::file_not_found},
      {0x41, 0, "OUT.TXT", DosError::file_not_found},
      {0x41, 0, "SUB", DosError::access_denied},
      {0x41, 0, "*.TXT", DosError::file_not_found},
      {0x43, 0, "MISSING.TXT", DosError::file_not_found},
      {0x43, 0, "OUTDIR\\SECRET.TXT", DosError::path_not_found},
      {0x39, 0, "SUB", DosError::access_denied},
      {0x39, 0, "HERE.TXT", DosError::access_denied},
      {0x39, 0, "NODIR\\NEW", DosError::path_not_found},
      {0x39, 0, "..\\ESCAPE", DosError::path_not_found},
      {0x3A, 0, "SUB", DosError::access_denied},  // not empty
      {0x3A, 0, "MISSING", DosError::path_not_found},
      {0x3A, 0, "\\", DosError::access_denied},
      {0x3B, 0, "MISSING", DosError::path_not_found},
      {0x3B, 0, "HERE.TXT", DosError::path_not_found},
      {0x3B, 0, "..", DosError::path_not_found},
  };
  for (const auto& c : cases) {
    Registers r = named(c.name);
    r.set_al(c.al);
    // Both sides are compared as numbers, so a failure prints the DOS error codes.
    EXPECT_EQ(code(call(c.function, r).error), code(c.expected))
        << "function " << std::hex << int{c.function} << " on " << c.name;
  }
  EXPECT_EQ(outside.read("SECRET.TXT"), "secret");
  // A create through OUTDIR would have put NEW.TXT here, beside the secret.
  EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1);
  EXPECT_EQ(dos.files().open_count(), 3u) << "only the standard devices stay open";
}

TEST_F(FileHandles, BadHandlesAndTooManyFiles) {
  EXPECT_EQ(read(99, 1), "error 6");
  EXPECT_EQ(read(7, 1), "error 6");  // in range, but closed
  // Handles run from 0 to 19, so 20 is the first one out of range.
  EXPECT_EQ(close(20), DosError::invalid_handle);
  folder.write("ONE.TXT", "1");
  int opened = 0;
  Answer last;
  while ((last = open("ONE.TXT", 0)).error == DosError::none) ++opened;
  EXPECT_EQ(opened, 15) << "20 handles, 5 of them standard";
  EXPECT_EQ(last.error, DosError::too_many_open_files);
  Registers r;
  // With all 20 handles taken, 5 is sure to be open, so the error can only be about the free
  // handle that 45h needs.
  r.set_bx(5);
  EXPECT_EQ(call(0x45, r).error, DosError::too_many_open_files);
}

TEST_F(FileHandles, DuplicatesShareTheFilePointerAndCloseIndependently) {
  folder.write("SHARED.TXT", "abcdef");
  const std::uint16_t h = open("SHARED.TXT", 2).ax();
  Registers r;
  r.set_bx(h);
  const Answer dup = call(0x45, r);
  ASSERT_EQ(dup.error, DosError::none);
  // One pointer serves both handles, so the reads continue each other: "ab", then "cd", and "ef"
  // after the first handle is closed.
  EXPECT_EQ(read(h, 2), "ab");
  EXPECT_EQ(read(dup.ax(), 2), "cd");
  EXPECT_EQ(close(h), DosError::none);
  EXPECT_EQ(read(dup.ax(), 2), "ef");

  // Redirection as the shell makes it: stdout onto a file, then back.
  r.set_bx(1);
  // This copy is the way back to the console, since 46h below makes handle 1 stand for the file.
  const std::uint16_t saved_stdout = call(0x45, r).ax();
  const std::uint16_t out = create("OUT.LOG").ax();
  r.set_bx(out);
  r.set_cx(1);
  EXPECT_EQ(call(0x46, r).error, DosError::none);
  // Handle 1 still refers to the log, so the file stays open for the write that follows.
  close(out);
  EXPECT_EQ(write(1, "redirected").ax(), 10);
  r.set_bx(saved_stdout);
  r.set_cx(1);
  // Pointing handle 1 back at the console drops the last reference to the log, which closes it.
  EXPECT_EQ(call(0x46, r).error, DosError::none);
  close(saved_stdout);
  EXPECT_EQ(folder.read("OUT.LOG"), "redirected");
  close(dup.ax());
  EXPECT_EQ(dos.files().open_count(), 3u) << "the log closed once its last handle did";
  r.set_bx(99);
  EXPECT_EQ(call(0x46, r).error, DosError::invalid_handle);
}

TEST_F(FileHandles, DeviceInformationTellsDevicesFromFiles) {
  const auto information = [&](std::uint16_t handle) {
    Registers r;
    r.set_al(0);
    r.set_bx(handle);
    const Answer a = call(0x44, r);
    // 0xDEAD marks a failed call, so that one comparison covers both the error and the value.
    return a.error == DosError::none ? a.regs.dx() : 0xDEAD;
  };
  // The console: a device (bit 7), standard input and output (bits 0, 1), not at its end (bit 6).
  EXPECT_EQ(information(0), 0x80D3);
  EXPECT_EQ(information(1), 0x80D3);
  const std::uint16_t nul = open("NUL", 2).ax();
  // Bit 7 says device and bit 2 says NUL.
  EXPECT_EQ(information(nul) & 0x84, 0x84);
  EXPECT_EQ(write(nul, "gone").ax(), 4);
  EXPECT_EQ(read(nul, 10), "");

  const std::uint16_t file = create("FILE.DAT").ax();
  // The low bits hold the drive number counted from 0, so 2 is C:. Bit 6 is set until the first
  // write, which turns 0x42 into 0x02.
  EXPECT_EQ(information(file), 0x0042) << "drive C:, not written yet";
  write(file, "x");
  EXPECT_EQ(information(file), 0x0002);
  EXPECT_EQ(information(19), 0xDEAD);

  Registers r;
  // Subfunction 1 sets the device word from DX, where 0x20 is the raw mode bit.
  r.set_al(1);
  r.set_bx(file);
  r.set_dx(0x20);
  EXPECT_EQ(call(0x44, r).error, DosError::invalid_function) << "a file has no modes";
  r.set_bx(1);
  EXPECT_EQ(call(0x44, r).error, DosError::none);
  EXPECT_EQ(information(1) & 0x20, 0x20) << "raw mode";
}

TEST_F(FileHandles, AttributesKeepReadOnlyOnTheHost) {
  create("FILE.DAT");
  fs::create_directories(folder.path() / "DIR");
  const auto attributes = [&](const char* name) {
    Registers r = named(name);
    r.set_al(0);
    return call(0x43, r).regs.cx();
  };
  // 0x20 is the archive bit and 0x10 the directory bit; 0x21 below adds read-only, bit 0.
  EXPECT_EQ(attributes("FILE.DAT"), 0x20);
  EXPECT_EQ(attributes("DIR"), 0x10);
  Registers r = named("FILE.DAT");
  r.set_al(1);
  r.set_cx(0x21);
  EXPECT_EQ(call(0x43, r).error, DosError::none);
  EXPECT_EQ(attributes("FILE.DAT"), 0x21);
  EXPECT_EQ(permissions_of(folder.path() / "FILE.DAT") & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(open("FILE.DAT", 1).error, DosError::access_denied);
  // call() takes its registers by value, so r still holds the name and AL = 1, and only CX has to
  // change. Without bit 0 the file can be written again.
  r.set_cx(0x20);
  call(0x43, r);
  EXPECT_EQ(open("FILE.DAT", 1).error, DosError::none);
  r.set_cx(0x10);
  EXPECT_EQ(call(0x43, r).error, DosError::access_denied) << "a file cannot become a folder";
}

TEST_F(FileHandles, DateAndTimeRoundTrip) {
  const std::uint16_t h = create("STAMP.DAT").ax();
  // Hours start at bit 11 and minutes at bit 5, and seconds are stored halved, so only even
  // seconds survive the round trip. 13:45:30 becomes 0x6DAF.
  const std::uint16_t time = 13u << 11 | 45u << 5 | 30u / 2;
  // Years count from 1980 at bit 9 and months start at bit 5, so 25 August 1991 becomes 0x1719.
  const std::uint16_t date = (1991u - 1980u) << 9 | 8u << 5 | 25u;
  Registers r;
  r.set_bx(h);
  r.set_al(1);
  r.set_cx(time);
  r.set_dx(date);
  EXPECT_EQ(call(0x57, r).error, DosError::none);
  r.set_al(0);
  // Cleared first, so that the values compared below must come from the call and not from the set
  // before it.
  r.set_cx(0);
  r.set_dx(0);
  const Answer got = call(0x57, r);
  EXPECT_EQ(got.regs.cx(), time);
  EXPECT_EQ(got.regs.dx(), date);
  struct stat st {};
  // The handle is still open here, so the stamp must reach the host without waiting for a close.
  ASSERT_EQ(::stat((folder.path() / "STAMP.DAT").c_str(), &st), 0);
  EXPECT_EQ(machine::dos::dos_stamp(st.st_mtime), (machine::dos::DosStamp{time, date})) << "kept on the host";
}

TEST_F(FileHandles, RenameMovesWithinTheDriveOnly) {
  folder.write("OLD.TXT", "text");
  folder.write("TAKEN.TXT", "taken");
  fs::create_directories(folder.path() / "SUB");
  const auto rename = [&](const char* from, const char* to) {
    Registers r = named(from);
    put_string(second_name_offset, to);
    // 56h takes the old name at DS:DX and the new one at ES:DI; call() points both segments at the
    // data segment. The old name must end before offset 0x100, where the new one starts.
    r.set_di(second_name_offset);
    return call(0x56, r).error;
  };
  EXPECT_EQ(rename("OLD.TXT", "TAKEN.TXT"), DosError::access_denied);
  EXPECT_EQ(rename("OLD.TXT", "..\\OLD.TXT"), DosError::path_not_found);
  EXPECT_EQ(rename("MISSING.TXT", "NEW.TXT"), DosError::file_not_found);
  EXPECT_EQ(rename("old.txt", "sub\\new.txt"), DosError::none);
  EXPECT_EQ(folder.read("SUB/NEW.TXT"), "text");
  EXPECT_FALSE(folder.exists("OLD.TXT"));
  ASSERT_EQ(call(0x3B, named("SUB")).error, DosError::none);
  EXPECT_EQ(rename("\\SUB", "\\OTHER"), DosError::access_denied) << "the current directory stays put";
}

TEST_F(FileHandles, ReadOnlyFolderRefusesNewEntries) {
  folder.write("KEEP.TXT", "keep");
  // Adding or removing an entry needs write permission on the folder, so KEEP.TXT cannot be
  // deleted though it is writable itself. The host does not hold root to these bits, so its
  // refusals depend on running as an ordinary user.
  fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(create("NEW.TXT").error, DosError::access_denied);
  EXPECT_EQ(call(0x39, named("NEWDIR")).error, DosError::access_denied);
  EXPECT_EQ(call(0x41, named("KEEP.TXT")).error, DosError::access_denied);
  EXPECT_EQ(open("KEEP.TXT", 0).error, DosError::none);
  // Entries cannot be removed from the folder without this permission, so it is given back before
  // the test ends.
  fs::permissions(folder.path(), fs::perms::owner_all);
}

TEST_F(FileHandles, FullDiskGivesAShortWriteCount) {
  // A file size limit stands in for a full disk: the host refuses the bytes past it.
  const std::uint16_t h = create("BIG.DAT").ax();
  struct sigaction ignore {}, previous {};
  // Writing past the limit raises SIGXFSZ, which ends the process by default; once ignored, the
  // write fails with an error instead.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  // Only the soft limit is lowered, because an ordinary process can raise that again but not a
  // lowered hard limit.
  small.rlim_cur = 1000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The limit holds for the whole process, so the three writes run first and their answers are
  // checked only after limit and signal handler are back.
  const Answer first = write(h, std::string(600, 'a'));
  const Answer second = write(h, std::string(600, 'b'));
  const Answer third = write(h, std::string(600, 'c'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_EQ(first.ax(), 600);
  EXPECT_EQ(second.error, DosError::none);
  // 600 bytes are in the file, so only 400 of the next 600 fit below 1000. That is a short count
  // and not an error, and the third write then finds no room at all.
  EXPECT_EQ(second.ax(), 400);
  EXPECT_EQ(third.ax(), 0);
  EXPECT_EQ(fs::file_size(folder.path() / "BIG.DAT"), 1000u);
}
