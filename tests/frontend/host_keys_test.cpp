// Host terminal bytes to PC keys, with a byte source standing in for the terminal, so the lone
// Esc (no byte within the delay) is a gap in a list rather than a real wait.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "frontend/host_keys.h"

using frontend::ByteSource;
using frontend::HostAction;
using frontend::HostInput;
using frontend::HostKeyDecoder;
using std::chrono::milliseconds;

namespace {

// Feeds listed bytes to the decoder and compares the resulting scan codes as hex text. decode_all
// wraps a list in ListedBytes, polls the decoder until the list is used up and joins what render
// makes of each input. A gap in the list plays the part of a wait that ran out, so timing cases
// need no clock. The value must lie outside 0 to 255, or it would be taken for a byte.
constexpr int gap = -1;  // nothing arrives within the wait asked for

class ListedBytes final : public ByteSource {
 public:
  explicit ListedBytes(std::vector<int> items) : items_(items.begin(), items.end()) {}

  // Notes the wait before anything else, so calls that return nothing are recorded too. A gap is
  // used up by the call that meets it, while an empty list goes on answering nothing.
  std::optional<std::uint8_t> next_byte(milliseconds wait) override {
    waits.push_back(wait);
    if (items_.empty()) return std::nullopt;
    const int item = items_.front();
    items_.pop_front();
    // Tested before the cast, which would turn -1 into the byte FFh.
    if (item == gap) return std::nullopt;
    return static_cast<std::uint8_t>(item);
  }
  bool exhausted() const { return items_.empty(); }

  std::vector<milliseconds> waits;

 private:
  std::deque<int> items_;
};

std::vector<int> bytes(std::string_view text) {
  std::vector<int> out;
  // Through unsigned char, because where char is signed C3h would become negative and FFh would
  // equal gap.
  for (const char c : text) out.push_back(static_cast<unsigned char>(c));
  return out;
}

// Actions that are not keys become a word; otherwise the scan codes are printed as two hex digits
// each, parted by blanks.
std::string render(const HostInput& input) {
  if (input.action == HostAction::snapshot) return "snapshot";
  if (input.action == HostAction::leave) return "leave";
  if (input.action == HostAction::record) return "record";
  std::string out;
  for (const std::uint8_t code : input.scan_codes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", code);
    out += out.empty() ? "" : " ";
    out += hex;
  }
  return out;
}

// Every input the bytes decode to, as " | "-separated text.
std::string decode_all(std::vector<int> items) {
  ListedBytes source(std::move(items));
  HostKeyDecoder decoder(source);
  std::string out;
  // An empty poll does not end the loop, since skipped sequences also give nothing. The end is
  // judged by the list alone, so a case whose last key needs a timeout carries a gap to keep it
  // going.
  while (!source.exhausted()) {
    if (const std::optional<HostInput> input = decoder.poll()) {
      out += out.empty() ? "" : " | ";
      out += render(*input);
    }
  }
  return out;
}

}  // namespace

TEST(HostKeys, TerminalBytesBecomeKeys) {
  struct Case {
    const char* name;
    std::vector<int> input;
    const char* keys;
  };
  // A release code is the press code plus 80h: 1Eh, then 9Eh. Modifiers enclose the key, as in
  // Ctrl+C: 1D 2E AE 9D. In ESC [1;5A the 5 is 1 plus 4 for Ctrl; in ESC [3;2~ the 2 is 1 plus 1
  // for Shift. The keypad digits 1, 3, 0 are 4F, 51 and 52. Literals such as "\xC3" "b" are split
  // because a hex escape would otherwise take the b as another digit.
  const std::vector<Case> cases = {
      {"letter", bytes("a"), "1E 9E"},
      {"capital", bytes("A"), "2A 1E 9E AA"},
      {"two in one read", bytes("a!"), "1E 9E | 2A 02 82 AA"},
      {"Ctrl+C", {0x03}, "1D 2E AE 9D"},
      {"Enter as CR and LF", {'\r', '\n'}, "1C 9C | 1C 9C"},
      {"Backspace as DEL and BS", {0x7F, 0x08}, "0E 8E | 0E 8E"},
      {"Tab", {'\t'}, "0F 8F"},
      {"lone Esc", {0x1B, gap}, "01 81"},
      {"Esc twice", {0x1B, 0x1B, gap}, "01 81 | 01 81"},
      {"Alt+x", {0x1B, 'x'}, "38 2D AD B8"},
      {"Alt+X", {0x1B, 'X'}, "38 2A 2D AD AA B8"},
      {"Alt+Ctrl+A", {0x1B, 0x01}, "38 1D 1E 9E 9D B8"},
      {"Alt+[ cut short", {0x1B, '[', gap}, "38 1A 9A B8"},
      {"Alt+O cut short", {0x1B, 'O', gap}, "38 2A 18 98 AA B8"},
      {"Up", bytes("\x1B[A"), "E0 48 E0 C8"},
      {"Left in application mode", bytes("\x1BOD"), "E0 4B E0 CB"},
      {"Home End", bytes("\x1B[H\x1B[F"), "E0 47 E0 C7 | E0 4F E0 CF"},
      {"Home End VT220", bytes("\x1B[1~\x1B[4~"), "E0 47 E0 C7 | E0 4F E0 CF"},
      {"Ins Del", bytes("\x1B[2~\x1B[3~"), "E0 52 E0 D2 | E0 53 E0 D3"},
      {"PgUp PgDn", bytes("\x1B[5~\x1B[6~"), "E0 49 E0 C9 | E0 51 E0 D1"},
      {"F1 F4", bytes("\x1BOP\x1BOS"), "3B BB | 3E BE"},
      {"F5 F10", bytes("\x1B[15~\x1B[21~"), "3F BF | 44 C4"},
      {"F1 of the Linux console", bytes("\x1B[[A"), "3B BB"},
      {"Ctrl+Up", bytes("\x1B[1;5A"), "1D E0 48 E0 C8 9D"},
      {"Shift+Del", bytes("\x1B[3;2~"), "2A E0 53 E0 D3 AA"},
      {"back tab", bytes("\x1B[Z"), "2A 0F 8F AA"},
      {"F12 is the hotkey", bytes("\x1B[24~"), "1D 36 B6 9D"},
      {"F11 takes a snapshot", bytes("\x1B[23~"), "snapshot"},
      {"Ctrl+] leaves", {0x1D}, "leave"},
      {"Ctrl+^ switches the record", {0x1E}, "record"},
      {"unknown sequence skipped", bytes("\x1B[99~b"), "30 B0"},
      // Beyond ASCII: Alt held while the code page 437 byte's decimal code is typed on the keypad.
      {"e acute is 130", bytes("\xC3\xA9"), "38 4F CF 51 D1 52 D2 B8"},
      {"pound sign is 156", bytes("\xC2\xA3"), "38 4F CF 4C CC 4D CD B8"},
      {"not in code page 437, skipped", bytes("\xE2\x82\xAC" "b"), "30 B0"},
      {"UTF-8 cut short by the next key", bytes("\xC3" "b"), "30 B0"},
      {"a stray continuation byte skipped", bytes("\xA9" "b"), "30 B0"},
      {"sequence broken by a control byte", bytes("\x1B[1\r"), "1C 9C"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_all(c.input), c.keys) << c.name;
}

// Two different waits, 7 and 30 ms, show which of them each read was given; the gap then makes the
// Esc a key of its own.
TEST(HostKeys, EscWaitsTheInjectedDelayForMoreBytes) {
  ListedBytes source({0x1B, gap});
  HostKeyDecoder decoder(source, milliseconds{30});
  const std::optional<HostInput> input = decoder.poll(milliseconds{7});
  ASSERT_TRUE(input);
  EXPECT_EQ(render(*input), "01 81");
  // The first byte within the caller's wait, the rest of a sequence within the escape delay.
  EXPECT_EQ(source.waits, (std::vector<milliseconds>{milliseconds{7}, milliseconds{30}}));
}

// Polls directly, because decode_all would not poll at all on an empty list.
TEST(HostKeys, NothingTypedIsNothingDecoded) {
  ListedBytes source({});
  HostKeyDecoder decoder(source);
  EXPECT_FALSE(decoder.poll());
}
