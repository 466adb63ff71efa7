// Random byte sequences: every one gives a line and a length, and no text leaves out_buf. The
// run is bounded so that it stays quick in CI; MSN_FUZZ_ROUNDS asks for a longer one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "console/stream_console.h"
#include "decode_helper.h"

namespace {

int rounds() {
  const char* text = std::getenv("MSN_FUZZ_ROUNDS");
  const int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : 16;
}

// Bytes drawn mostly from the interesting ones: prefixes, escapes, ModR/M forms with SIB and
// displacements, so that long chains and long texts are common.
std::uint8_t biased_byte(std::mt19937& random) {
  static constexpr std::uint8_t interesting[] = {
      0x66, 0x67, 0xF0, 0xF2, 0xF3, 0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x0F, 0x69, 0x81,
      0xC7, 0xF7, 0xFF, 0x9A, 0xEA, 0xD8, 0xDB, 0xDD, 0xDF, 0x84, 0x04, 0x44, 0xBA, 0xA7};
  const auto r = random();
  if (r % 3 == 0) return interesting[(r >> 8) % sizeof interesting];
  return static_cast<std::uint8_t>(r >> 16);
}

void expect_sound(const disasm::DisasmState& s, int length) {
  ASSERT_GE(length, 1);
  ASSERT_LT(s.out_ptr, disasm::out_buf_size);
  ASSERT_EQ(s.out_buf[s.out_ptr], '\0');
  ASSERT_EQ(std::strlen(s.out_buf), s.out_ptr);
  ASSERT_GT(s.out_ptr, 0u);
  ASSERT_EQ(s.insn_length, length);
}

TEST(Fuzz, EveryByteSequenceGivesALineAndALength) {
  platform::Memory memory;
  console::StreamConsole screen;
  disasm::DisasmState state(memory, &screen);
  std::mt19937 random(20240601);
  long instructions = 0;
  for (int round = 0; round < rounds(); ++round) {
    const bool biased = round % 2 == 1;
    for (std::uint32_t a = 0x10000; a < 0x20000; ++a)
      memory.write8(a, biased ? biased_byte(random) : static_cast<std::uint8_t>(random()));
    // Walk the whole segment, quiet and printing by turns, across its end into the next one.
    state.fetch_base = {0x1000, static_cast<std::uint16_t>(round * 7)};
    state.fetch_count = 0;
    state.disasm_ip = 0;
    const std::uint32_t start = state.fetch_base.linear();
    std::uint32_t walked = 0;
    while (walked < 0x10000) {
      state.disasm_quiet = (instructions & 7) == 0 ? 0 : 1;
      const int length = disasm::disasm_line(state);
      expect_sound(state, length);
      walked += static_cast<std::uint32_t>(length);
      ASSERT_EQ(state.fetch_base.linear() + state.fetch_count, start + walked);
      ++instructions;
    }
  }
  EXPECT_GT(instructions, 50'000);
}

TEST(Fuzz, EndlessPrefixesStayInsideTheBuffer) {
  // Memory full of text-producing prefixes, with and without an instruction of long text.
  const std::uint8_t prefixes[] = {0xF0, 0xF2, 0xF3};
  for (const std::uint8_t prefix : prefixes) {
    std::vector<std::uint8_t> bytes(40, prefix);
    auto got = disasm_test::decode(bytes);
    EXPECT_EQ(got.length, 15);
    EXPECT_LT(got.text.size(), disasm::out_buf_size);
    bytes.resize(13);
    bytes.insert(bytes.end(), {0x26, 0x66, 0x67, 0x69, 0x84, 0x88, 0x34, 0x12, 0x00, 0x00, 0x78, 0x56,
                               0x34, 0x12});
    got = disasm_test::decode(bytes);
    EXPECT_LT(got.text.size(), disasm::out_buf_size);
    EXPECT_GE(got.length, 15);
  }
}

}  // namespace
