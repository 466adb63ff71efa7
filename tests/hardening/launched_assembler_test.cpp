// The MS-DOS 2.0 assembler started by a small launcher: the launcher's size moves where the
// assembler loads and where slices end in it, and none of that may change what it assembles
// (IP put back wrong after a slice made it stop early, see labels one byte off, or hang).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/pc_test.h"

namespace {

// LAUNCH.COM: shrinks its block to BX paragraphs, EXECs MASM.EXE with " SMALL;" and exits.
//   mov sp,0196h; mov ah,4Ah; mov bx,KEEP; int 21h; mov [013Ch],cs; mov [0140h],cs; mov [0144h],cs
//   mov ax,4B00h; mov dx,0126h; mov bx,0138h; int 21h; mov ax,4C00h; int 21h
//   db 'MASM.EXE',0; db 7,' SMALL;',0Dh; parameter block; FCB; stack
std::vector<std::uint8_t> launcher(std::size_t padding) {
  std::vector<std::uint8_t> bytes = {
      0xBC, 0x96, 0x01, 0xB4, 0x4A, 0xBB, 0x00, 0x00, 0xCD, 0x21, 0x8C, 0x0E, 0x3C, 0x01, 0x8C,
      0x0E, 0x40, 0x01, 0x8C, 0x0E, 0x44, 0x01, 0xB8, 0x00, 0x4B, 0xBA, 0x26, 0x01, 0xBB, 0x38,
      0x01, 0xCD, 0x21, 0xB8, 0x00, 0x4C, 0xCD, 0x21, 'M',  'A',  'S',  'M',  '.',  'E',  'X',
      'E',  0x00, 0x07, ' ',  'S',  'M',  'A',  'L',  'L',  ';',  0x0D, 0x00, 0x00, 0x2F, 0x01,
      0x00, 0x00, 0x46, 0x01, 0x00, 0x00, 0x46, 0x01, 0x00, 0x00};
  bytes.resize(150 + padding, 0);  // FCB and stack, then the padding
  const std::size_t keep = (0x100 + bytes.size() + 15) / 16;
  bytes[6] = static_cast<std::uint8_t>(keep);
  bytes[7] = static_cast<std::uint8_t>(keep >> 8);
  return bytes;
}

// A few hundred lines: enough for the assembly to take many slices.
std::string small_source() {
  std::string text = "CODE SEGMENT\r\n ASSUME CS:CODE,DS:CODE\r\nSTART: MOV CX,10\r\n";
  constexpr int groups = 150;
  for (int i = 0; i < groups; ++i) {
    const std::string n = std::to_string(i);
    text += "L" + n + ": ADD AX,CX\r\n LOOP L" + n + "\r\n MOV BX,OFFSET D" + n + "\r\n JMP L" + n + "\r\n";
  }
  text += " JMP START\r\n";
  for (int i = 0; i < groups; ++i) text += "D" + std::to_string(i) + " DW " + std::to_string(i) + "\r\n";
  return text + "CODE ENDS\r\n END START\r\n";
}

class LaunchedAssembler : public test_support::PcTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(LaunchedAssembler, AssemblesWithoutErrors) {
  const std::filesystem::path masm = std::filesystem::path(MSN_CORPUS_DIR) / "msdos" / "v2.0_bin_MASM.EXE";
  if (!std::filesystem::exists(masm)) GTEST_SKIP() << "no corpus at " << masm;
  std::filesystem::copy_file(masm, drive_.path() / "MASM.EXE");
  drive_.write("SMALL.ASM", small_source());
  drive_.write("LAUNCH.COM", launcher(GetParam()));
  boot();
  const std::string screen = type("LAUNCH{Enter}");
  EXPECT_TRUE(test_support::contains(screen, "Errors  Errors\n0       0")) << screen;
  EXPECT_FALSE(test_support::contains(screen, "Phase error")) << screen;
  // The object holds the code as the source says: LOOP back 4 bytes to L0.
  EXPECT_NE(drive_.read("SMALL.OBJ").find("\xB9\x0A\x00\x03\xC1\xE2\xFC\xBB"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(LauncherSizes, LaunchedAssembler,
                         ::testing::Values(0, 1, 2, 3, 7, 16, 33, 100, 255, 1000, 4097));

}  // namespace
