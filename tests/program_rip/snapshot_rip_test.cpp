// A program ripped whole from a snapshot taken while it waits for a key, with the execution
// record the snapshot wrote beside it: the source rebuilds the program's bytes as they were then.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../ripper/machine_assembler.h"
#include "cli/batch_rip_program.h"
#include "cli/machine_boot.h"
#include "frontend/headless.h"
#include "machine/execution_record.h"

namespace {

namespace fs = std::filesystem;
using rip_test::read_text;

// Runs the command in this process and returns its exit status. The words are a copy of the
// caller's, so the command gets writable strings that live until it returns.
int rip_program(std::vector<std::string> words) {
  // The command's own name goes in as word 0 before any pointer is taken: inserting moves the
  // strings and would leave earlier pointers dangling.
  words.insert(words.begin(), "rip-program");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  return cli::batch_rip_program(static_cast<int>(argv.size()), argv.data());
}

TEST(SnapshotRip, RebuildsTheProgramAsTheSnapshotHoldsIt) {
  const fs::path more = fs::path(MSN_CORPUS_DIR) / "msdos" / "v2.0_bin_MORE.COM";
  if (!fs::exists(more)) GTEST_SKIP() << "no corpus at " << more;
  std::string why;
  rip_test::MachineAssembler* assembler = rip_test::MachineAssembler::shared(why);
  if (assembler == nullptr) GTEST_SKIP() << why;

  const fs::path drive = fs::temp_directory_path() / ("msn-snaprip-" + std::to_string(::getpid()));
  // A folder left by an earlier run with the same process id would make copy_file throw on the
  // existing MORE.COM.
  fs::remove_all(drive);
  fs::create_directories(drive);
  fs::copy_file(more, drive / "MORE.COM");
  std::ofstream long_text(drive / "LONG.TXT", std::ios::binary);
  // Forty lines overfill a 25-line screen, so MORE has to stop and ask for a key.
  for (int i = 1; i <= 40; ++i) long_text << "line " << i << "\r\n";
  // Closed here so that the whole text is on disk before the machine reads the drive.
  long_text.close();

  std::uint32_t loaded = 0;
  {
    cli::MachineBoot boot(drive, false);
    ASSERT_TRUE(boot.ok()) << boot.error();
    // Recording has to be on before the keys start MORE, or its load would be missing from the
    // record read below.
    boot.machine().set_recording(true);
    frontend::HeadlessRun run(boot.machine(), {drive, boot.interrupted_program()});
    // No key follows the wait, so MORE is still at its prompt when the snapshot is taken.
    const auto result = run.run("MORE < LONG.TXT{Enter}{Wait 500}{Snapshot}");
    ASSERT_NE(result.screen.find("-- More --"), std::string::npos) << result.screen;
    const auto& loads = boot.machine().execution_record()->loads();
    ASSERT_FALSE(loads.empty());
    // MORE is the last program loaded; this is the linear address of its first image byte.
    loaded = loads.back().linear;
  }
  ASSERT_TRUE(fs::exists(drive / "SNAP0000.MAP"));
  char block[8];
  // A .COM image starts 100h bytes into its segment, so this steps back to the segment and turns
  // it into paragraphs: an image at 12440h gives (12440h - 100h) / 16 = 1234h.
  std::snprintf(block, sizeof block, "%04X", (loaded - 0x100) / 16);
  const fs::path source = drive / "SNAP.ASM";
  ASSERT_EQ(rip_program({"--snapshot", (drive / "SNAP0000.BIN").string(), "--map",
                         (drive / "SNAP0000.MAP").string(), "--block", block, "-o", source.string()}),
            0);
  const std::string text = read_text(source);
  EXPECT_NE(text.find(" not run), "), std::string::npos);

  const rip_test::Assembly rebuilt = assembler->assemble(text);
  ASSERT_TRUE(rebuilt.clean()) << rebuilt.masm_output;
  const std::string memory = read_text(drive / "SNAP0000.BIN");
  // The snapshot is indexed by linear address. The length is the file's, so memory behind the
  // image is not compared. The bytes come from memory and not from MORE.COM because a running
  // program may have changed its own data.
  const std::string program = memory.substr(loaded, fs::file_size(more));
  EXPECT_EQ(std::string(rebuilt.code.begin(), rebuilt.code.end()), program);
  fs::remove_all(drive);
}

TEST(SnapshotRip, BadCommandLinesAreRefusedWithAMessage) {
  const fs::path dir = fs::temp_directory_path() / ("msn-snaprip-bad-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "NOMAP.MAP", std::ios::binary) << "not a map";
  std::ofstream(dir / "SMALL.BIN", std::ios::binary) << "tiny";
  std::ofstream(dir / "PROG.EXE", std::ios::binary) << "MZ";
  std::ofstream(dir / "PROG.TXT", std::ios::binary) << "text";
  // .EXE programs that load but cannot be written as one source: a stack in the code segment, a
  // relocation past the module's end, more memory than one segment.
  const auto exe = [&](const char* name, std::uint16_t ss, std::uint16_t relocation, std::uint16_t minalloc) {
    // 32 bytes are the two header paragraphs given at 08h.
    std::string h(32, '\0');
    auto put = [&](std::size_t at, std::uint16_t v) {
      h[at] = static_cast<char>(v & 0xFF), h[at + 1] = static_cast<char>(v >> 8);
    };
    const std::string code = "\xB4\x4C\xCD\x21";
    h[0] = 'M', h[1] = 'Z';
    // Bytes used in the last page: 32 + 4 = 36, in a file of one page.
    put(0x02, static_cast<std::uint16_t>(h.size() + code.size()));
    put(0x04, 1);
    // A relocation of 0 stands for none, so the table count is 0 too.
    put(0x06, relocation != 0 ? 1 : 0);
    put(0x08, 2);
    put(0x0A, minalloc);
    put(0x0C, 0xFFFF);
    put(0x0E, ss);
    put(0x10, 0x40);
    put(0x18, 0x1C);
    // The one table entry: its offset is here, and its segment at 1Eh stays 0.
    put(0x1C, relocation);
    std::ofstream(dir / name, std::ios::binary) << h + code;
  };
  // SS 0 equals the CS left at 0.
  exe("NOSTACK.EXE", 0, 0, 4);
  // SS 1 keeps the stack out of the code segment, so only the relocation at 80h, past the 4-byte
  // module, is at fault.
  exe("FARRELOC.EXE", 1, 0x80, 4);
  // SS 1000h puts the stack 1000h * 16 = 64K above the module's start.
  exe("HUGE.EXE", 0x1000, 0, 4);
  const std::string out = (dir / "OUT.ASM").string();
  const std::vector<std::vector<std::string>> bad = {
      {"PROG.COM"},                                              // no -o
      {"-o", out},                                               // nothing to rip
      {(dir / "PROG.EXE").string(), "-o", out},                  // a header cut short
      {(dir / "PROG.TXT").string(), "-o", out},                  // neither .COM nor .EXE
      {(dir / "NOSTACK.EXE").string(), "-o", out},
      {(dir / "FARRELOC.EXE").string(), "-o", out},
      {(dir / "HUGE.EXE").string(), "-o", out},
      {(dir / "MISSING.COM").string(), "-o", out},               // no such file
      {"--snapshot", (dir / "SMALL.BIN").string(), "--map", (dir / "NOMAP.MAP").string(), "--block",
       "1000", "-o", out},                                       // not a snapshot
      {"--snapshot", (dir / "SMALL.BIN").string(), "-o", out},   // no map, no block
  };
  for (const auto& words : bad) EXPECT_EQ(rip_program(words), 2) << words.front();
  // All the cases that name an output share this path, so one check covers them: a refused command
  // leaves no file.
  EXPECT_FALSE(fs::exists(out));
  fs::remove_all(dir);
}

}  // namespace
