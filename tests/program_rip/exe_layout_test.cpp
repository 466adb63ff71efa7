// An .EXE program ripped as its segments: the words the loader relocates come back as segment
// names, and the offsets that go with a relocated code segment (a far call, a far pointer in
// data) as labels, so LINK rebuilds the module and a build with code put in front still calls
// and points where it did.
#include "ripper/exe_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "exe_linker.h"
#include "ripper/program_rip.h"

namespace {

// CODE at paragraph 0, DATA at 2 (which the code loads DS with), STACK at 3 with 20h bytes.
const std::vector<std::uint8_t> module = {
    0xB8, 0x02, 0x00,              // 00 mov ax,DATA         (relocated)
    0x8E, 0xD8,                    // 03 mov ds,ax
    0x9A, 0x0F, 0x00, 0x00, 0x00,  // 05 call CODE:000F      (relocated)
    0xB8, 0x00, 0x4C,              // 0A mov ax,4C00h
    0xCD, 0x21,                    // 0D int 21h
    0xCB,                          // 0F retf
    0,    0,    0,    0,    0,    0, 0,    0,    0,    0,
    0,    0,    0,    0,    0,    0, 0x0F, 0x00, 0x00, 0x00,  // 20 dd CODE:000F        (relocated)
    'h',  'i',  '$',                                          // 24
};
const ripper::ExeHeader header{0, 0, 3, 0x20, 2, {0x01, 0x08, 0x22}, {0, 0, 2}};

std::string ripped() {
  std::string error;
  ripper::ProgramRun run;
  run.name = "FIXTURE.EXE";
  run.origin = 0;
  run.bytes = module;
  run.exe = ripper::exe_layout(header, module, error);
  EXPECT_TRUE(run.exe) << error;
  run.executed = {0x00, 0x03, 0x05, 0x0A, 0x0D, 0x0F};
  ripper::ProgramRipReport report;
  return ripper::rip_program(run, report);
}

// The module a linked .EXE file holds, and its relocated words.
std::pair<std::string, std::vector<std::uint32_t>> loaded(const std::string& file) {
  auto word = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(file[at]) |
                                      static_cast<unsigned char>(file[at + 1]) << 8);
  };
  std::vector<std::uint32_t> relocations;
  for (std::uint32_t i = 0; i < word(0x06); ++i)
    relocations.push_back(word(word(0x18) + 4 * i + 2) * 16 + word(word(0x18) + 4 * i));
  std::size_t end = word(0x04) * 512 - (word(0x02) != 0 ? 512 - word(0x02) : 0);
  return {file.substr(word(0x08) * 16, end - word(0x08) * 16), relocations};
}

TEST(ExeLayout, RelocatedWordsNameSegmentsAndFarOffsetsBecomeLabels) {
  const std::string text = ripped();
  EXPECT_NE(text.find("\tASSUME\tCS:CODE, DS:DATA, ES:DATA, SS:STACK\r\n"), std::string::npos) << text;
  const std::string far = "dw      L000F\r\n               dw      CODE";
  EXPECT_NE(text.find("db      0B8h\r\n               dw      DATA"), std::string::npos) << text;
  EXPECT_NE(text.find("db      09Ah\r\n               " + far), std::string::npos) << text;
  // The far pointer in data.
  EXPECT_NE(text.find(far, text.find("DATA\tSEGMENT\r\n")), std::string::npos) << text;

  const std::filesystem::path corpus = rip_test::msdos_corpus() / "v2.0_bin_LINK.EXE";
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus LINK at " << corpus;
  const rip_test::LinkedExe rebuilt = rip_test::link_exe(text, "v2.0_bin_LINK.EXE");
  ASSERT_TRUE(rebuilt.clean()) << rebuilt.masm_output;
  const std::vector<std::uint32_t> relocations(header.relocations.begin(), header.relocations.end());
  EXPECT_EQ(loaded(rebuilt.file), std::pair(std::string(module.begin(), module.end()), relocations));

  // Code put in front: the call and the pointer go 16 bytes further, DATA a paragraph higher.
  std::string moved_text = text;
  const std::size_t assume = moved_text.find("\tASSUME\tCS:CODE");
  moved_text.insert(moved_text.find("\r\n", assume) + 2, "               db      16 dup (090h)\r\n");
  const rip_test::LinkedExe moved = rip_test::link_exe(moved_text, "v2.0_bin_LINK.EXE");
  ASSERT_TRUE(moved.clean()) << moved.masm_output;
  std::vector<std::uint8_t> shifted(16 + module.size(), 0x90);
  std::copy(module.begin(), module.end(), shifted.begin() + 16);
  shifted[16 + 0x01] = 0x03;  // DATA
  shifted[16 + 0x06] = 0x1F;  // the call's offset
  shifted[16 + 0x20] = 0x1F;  // the pointer's offset
  EXPECT_EQ(loaded(moved.file), std::pair(std::string(shifted.begin(), shifted.end()),
                                          std::vector<std::uint32_t>{0x11, 0x18, 0x32}));
}

}  // namespace
