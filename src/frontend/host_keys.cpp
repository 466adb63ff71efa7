#include "frontend/host_keys.h"

#include <array>
#include <string>

#include "frontend/cp437.h"
#include "frontend/scan_codes.h"

namespace frontend {

struct HostKeyDecoder::Decoded {
  enum class Kind { nothing, chord, leave, record };
  Kind kind = Kind::nothing;
  std::vector<KeyCode> held;  // modifiers first, the key last

  static Decoded none() { return {}; }
  static Decoded chord(std::vector<KeyCode> held) { return {Kind::chord, std::move(held)}; }
};

namespace {

constexpr std::uint8_t escape = 0x1B;
constexpr std::uint8_t ctrl_right_bracket = 0x1D;  // leaves the interactive run
constexpr std::uint8_t ctrl_caret = 0x1E;          // switches the execution record on and off
constexpr std::size_t max_sequence_bytes = 16;     // longer is garbage, not a key

struct NumberedKey {
  int number;
  KeyCode key;
};

// ESC [ n ~ : the editing and function keys of VT220-style terminals.
constexpr std::array<NumberedKey, 20> tilde_keys = {{
    {1, keys::home},          {2, keys::insert},        {3, keys::del},
    {4, keys::end},           {5, keys::page_up},       {6, keys::page_down},
    {7, keys::home},          {8, keys::end},           {11, keys::function(1)},
    {12, keys::function(2)},  {13, keys::function(3)},  {14, keys::function(4)},
    {15, keys::function(5)},  {17, keys::function(6)},  {18, keys::function(7)},
    {19, keys::function(8)},  {20, keys::function(9)},  {21, keys::function(10)},
    {23, keys::function(11)}, {24, keys::function(12)},
}};

struct LetterKey {
  char letter;
  KeyCode key;
};

// The final letter of ESC [ x and ESC O x: cursor keys, Home, End, F1-F4.
constexpr std::array<LetterKey, 10> letter_keys = {{
    {'A', keys::up},          {'B', keys::down},        {'C', keys::right},
    {'D', keys::left},        {'H', keys::home},        {'F', keys::end},
    {'P', keys::function(1)}, {'Q', keys::function(2)}, {'R', keys::function(3)},
    {'S', keys::function(4)},
}};

std::optional<KeyCode> letter_key(std::uint8_t letter) {
  for (const LetterKey& entry : letter_keys) {
    if (static_cast<std::uint8_t>(entry.letter) == letter) return entry.key;
  }
  return std::nullopt;
}

std::optional<KeyCode> tilde_key(int number) {
  for (const NumberedKey& entry : tilde_keys) {
    if (entry.number == number) return entry.key;
  }
  return std::nullopt;
}

// The keys a typed character needs: Shift before it where the character is shifted.
std::vector<KeyCode> typed(char c) {
  const std::optional<CharKey> key = key_for_char(c);
  if (!key) return {};
  if (key->shift) return {keys::left_shift, key->key};
  return {key->key};
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
std::vector<KeyCode> with_modifiers(int modifier, KeyCode key) {
  std::vector<KeyCode> held;
  const int bits = modifier > 1 ? modifier - 1 : 0;
  if (bits & 4) held.push_back(keys::left_ctrl);
  if (bits & 2) held.push_back(keys::left_alt);
  if (bits & 1) held.push_back(keys::left_shift);
  held.push_back(key);
  return held;
}

// "n;m" -> n and m; a missing number counts as 1, as the terminals mean it.
std::array<int, 2> parameters(const std::string& text) {
  std::array<int, 2> numbers = {1, 1};
  std::size_t index = 0;
  int value = 0;
  bool any = false;
  for (const char c : text) {
    if (c == ';') {
      if (index < numbers.size() && any) numbers[index] = value;
      ++index;
      value = 0;
      any = false;
    } else if (c >= '0' && c <= '9' && value < 10000) {
      value = value * 10 + (c - '0');
      any = true;
    }
  }
  if (index < numbers.size() && any) numbers[index] = value;
  return numbers;
}

}  // namespace

std::optional<std::uint8_t> HostKeyDecoder::next(std::chrono::milliseconds wait) {
  if (pushed_back_) {
    const std::uint8_t byte = *pushed_back_;
    pushed_back_.reset();
    return byte;
  }
  return source_.next_byte(wait);
}

std::optional<std::uint8_t> HostKeyDecoder::code_page_character(std::uint8_t lead) {
  std::string sequence(1, static_cast<char>(lead));
  const std::size_t length = utf8_length(lead);
  while (sequence.size() < length) {
    const std::optional<std::uint8_t> byte = next(escape_delay_);
    if (!byte) return std::nullopt;
    if ((*byte & 0xC0) != 0x80) {
      pushed_back_ = *byte;  // cut short: this byte is the next key
      return std::nullopt;
    }
    sequence.push_back(static_cast<char>(*byte));
  }
  const std::optional<char32_t> code_point = decode_utf8(sequence);
  return code_point ? unicode_to_cp437(*code_point) : std::nullopt;
}

std::optional<HostInput> HostKeyDecoder::poll(std::chrono::milliseconds wait) {
  for (std::optional<std::uint8_t> byte = next(wait); byte; byte = next(std::chrono::milliseconds{0})) {
    if (*byte >= 0x80) {
      // A character beyond ASCII, in the terminal's UTF-8: typed as its byte of the PC's code
      // page where it has one.
      if (const std::optional<std::uint8_t> code = code_page_character(*byte)) {
        HostInput input;
        append_alt_keypad(input.scan_codes, *code);
        return input;
      }
      continue;
    }
    const Decoded decoded = decode(*byte);
    if (decoded.kind == Decoded::Kind::leave) return HostInput{HostAction::leave, {}};
    if (decoded.kind == Decoded::Kind::record) return HostInput{HostAction::record, {}};
    if (decoded.kind == Decoded::Kind::nothing || decoded.held.empty()) continue;
    const KeyCode key = decoded.held.back();
    if (key == keys::function(11)) return HostInput{HostAction::snapshot, {}};
    if (key == keys::function(12)) return HostInput{HostAction::keys, hotkey_scan_codes()};
    HostInput input;
    append_chord(input.scan_codes, decoded.held);
    return input;
  }
  return std::nullopt;
}

HostKeyDecoder::Decoded HostKeyDecoder::decode(std::uint8_t first) {
  switch (first) {
    case escape: return decode_escape();
    case ctrl_right_bracket: return {Decoded::Kind::leave, {}};
    case ctrl_caret: return {Decoded::Kind::record, {}};
    case '\r':
    case '\n': return Decoded::chord({keys::enter});
    case '\t': return Decoded::chord({keys::tab});
    case 0x08:
    case 0x7F: return Decoded::chord({keys::backspace});
    default: break;
  }
  if (first >= 0x01 && first <= 0x1A) {
    // Ctrl+A .. Ctrl+Z arrive as 01h..1Ah; the letter's key is held with Ctrl.
    const char letter = static_cast<char>('a' + (first - 1));
    return Decoded::chord({keys::left_ctrl, key_for_char(letter)->key});
  }
  // Other control bytes and non-ASCII characters have no key on a US keyboard.
  return Decoded::chord(typed(static_cast<char>(first)));
}

HostKeyDecoder::Decoded HostKeyDecoder::decode_escape() {
  const std::optional<std::uint8_t> second = next(escape_delay_);
  if (!second) return Decoded::chord({keys::esc});
  if (*second == '[') return decode_csi();
  if (*second == 'O') return decode_ss3();
  if (*second == escape) {
    // Esc typed twice: this one is a key, the next starts afresh.
    pushed_back_ = *second;
    return Decoded::chord({keys::esc});
  }
  // ESC before a key is how terminals send Alt with it.
  Decoded decoded = decode(*second);
  if (decoded.kind != Decoded::Kind::chord || decoded.held.empty()) return decoded;
  decoded.held.insert(decoded.held.begin(), keys::left_alt);
  return decoded;
}

HostKeyDecoder::Decoded HostKeyDecoder::decode_csi() {
  std::string parameter_bytes;
  for (std::size_t count = 0; count < max_sequence_bytes; ++count) {
    const std::optional<std::uint8_t> byte = next(escape_delay_);
    if (!byte) {
      // ESC [ alone is Alt+[.
      if (count == 0) return Decoded::chord({keys::left_alt, key_for_char('[')->key});
      return Decoded::none();
    }
    if (count == 0 && *byte == '[') {
      // The Linux console's F1-F5: ESC [ [ A .. ESC [ [ E.
      const std::optional<std::uint8_t> letter = next(escape_delay_);
      if (letter && *letter >= 'A' && *letter <= 'E') {
        return Decoded::chord({keys::function(*letter - 'A' + 1)});
      }
      return Decoded::none();
    }
    if (*byte >= 0x40 && *byte <= 0x7E) {
      const std::array<int, 2> numbers = parameters(parameter_bytes);
      if (*byte == '~') {
        if (const std::optional<KeyCode> key = tilde_key(numbers[0])) {
          return Decoded::chord(with_modifiers(numbers[1], *key));
        }
        return Decoded::none();
      }
      if (*byte == 'Z') return Decoded::chord({keys::left_shift, keys::tab});  // back tab
      if (const std::optional<KeyCode> key = letter_key(*byte)) {
        return Decoded::chord(with_modifiers(numbers[1], *key));
      }
      return Decoded::none();
    }
    if (*byte < 0x20 || *byte > 0x3F) {
      // Not part of a sequence: the sequence was cut short, and this byte is the next key.
      pushed_back_ = *byte;
      return Decoded::none();
    }
    parameter_bytes.push_back(static_cast<char>(*byte));
  }
  return Decoded::none();
}

HostKeyDecoder::Decoded HostKeyDecoder::decode_ss3() {
  const std::optional<std::uint8_t> byte = next(escape_delay_);
  if (!byte) return Decoded::chord({keys::left_alt, keys::left_shift, key_for_char('O')->key});
  if (const std::optional<KeyCode> key = letter_key(*byte)) return Decoded::chord({*key});
  return Decoded::none();
}

}  // namespace frontend
