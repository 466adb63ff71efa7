/*
 * Turns the text of a key script into the list of events that the key feeder plays later; nothing
 * is typed while parsing. A parser walks the text once from left to right, and each step either
 * consumes characters and appends at most one event or records an error. Plain characters become
 * strokes directly, while a brace group is cut out whole and handed to the code for waits, chords
 * or single named keys. The first error ends the walk and discards the events gathered so far, so
 * a caller gets a complete script or none of it.
 */
#include "frontend/key_script.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "frontend/cp437.h"
#include "frontend/scan_codes.h"

namespace frontend {
namespace {

// Used only in the message for an unknown name; key_by_name and the comparisons in braced() decide
// what is accepted, so a new name must be added here as well.
constexpr std::string_view special_names =
    "Enter Esc Tab Backspace Up Down Left Right Home End PgUp PgDn Ins Del F1..F12 Hotkey Snapshot";
constexpr std::size_t max_wait_digits = 9;  // under a million seconds; no overflow downstream

// Case is ignored, so {WAIT 5} and {wait 5} are the same. The casts matter because std::tolower is
// undefined for negative char values other than EOF.
bool starts_with_word(std::string_view body, std::string_view word) {
  if (body.size() < word.size()) return false;
  return std::ranges::equal(body.substr(0, word.size()), word, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

bool is_word(std::string_view body, std::string_view word) {
  return body.size() == word.size() && starts_with_word(body, word);
}

// Printable ASCII is quoted as it is; another byte is given in hex, so 07h reads "byte 07h" and
// cannot garble the message.
std::string shown(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return std::string("'") + c + "'";
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02Xh", byte);
  return std::string("byte ") + hex;
}

// Parses one script; `at` is the index of the next character.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  KeyScript run() {
    while (at_ < text_.size() && !error_) step();
    // Events parsed before the error are dropped here, which keeps the promise that a rejected
    // script has an empty list.
    if (error_) return {{}, std::move(error_)};
    return {std::move(events_), std::nullopt};
  }

 private:
  void step() {
    const char c = text_[at_];
    // Doubling is tested before a group is opened, so "{{{Enter}" gives a literal brace and then
    // the Enter key.
    const bool doubled = at_ + 1 < text_.size() && text_[at_ + 1] == c;
    if ((c == '{' || c == '}') && doubled) {
      type(c);
      at_ += 2;
    } else if (c == '{') {
      braced();
    } else if (c == '}') {
      fail(at_, "a lone '}'; a literal brace is written }}");
    } else if (c == '\n' || c == '\r') {
      // Line breaks only lay out a script kept in a file (and end it); Enter is {Enter}.
      ++at_;
    } else if (static_cast<std::uint8_t>(c) >= 0x80) {
      type_code_page_character();
    } else {
      type(c);
      ++at_;
    }
  }

  // A UTF-8 character of code page 437 (é, £, ü) is typed as a PC types it: Alt and its code on
  // the keypad.
  void type_code_page_character() {
    // At least one byte is taken even where the length comes back as zero. If the script ends
    // inside a character, substr returns just the bytes that are left.
    const std::size_t length = std::max<std::size_t>(utf8_length(static_cast<std::uint8_t>(text_[at_])), 1);
    const std::string_view sequence = text_.substr(at_, length);
    const std::optional<char32_t> code_point = decode_utf8(sequence);
    const std::optional<std::uint8_t> code = code_point ? unicode_to_cp437(*code_point) : std::nullopt;
    if (!code) {
      fail(at_, code_point ? "U+" + hex_code(*code_point) + " is not in the PC's code page 437"
                           : std::string("a byte that is no UTF-8 character"));
      return;
    }
    KeyStroke stroke;
    append_alt_keypad(stroke.scan_codes, *code);
    events_.push_back(std::move(stroke));
    at_ += length;
  }

  static std::string hex_code(char32_t code_point) {
    char text[12];
    // Padded to at least four digits: FFh becomes "00FF".
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(code_point));
    return text;
  }

  void type(char c) {
    const std::optional<CharKey> key = key_for_char(c);
    if (!key) {
      fail(at_, shown(c) + " is not a key of the keyboard; special keys are written {Name}");
      return;
    }
    KeyStroke stroke;
    append_typed(stroke.scan_codes, *key);
    events_.push_back(std::move(stroke));
  }

  void braced() {
    const std::size_t open = at_;
    const std::size_t close = text_.find('}', open + 1);
    if (close == std::string_view::npos) {
      fail(open, "'{' is not closed; a literal brace is written {{");
      return;
    }
    const std::string_view body = text_.substr(open + 1, close - open - 1);
    const std::size_t body_at = open + 1;
    // Moved past the closing brace before the body is looked at, so no branch below has to
    // advance; errors are placed with open and body_at instead.
    at_ = close + 1;
    if (body.empty()) {
      fail(open, "{} names no key");
    } else if (is_word(body, "Hotkey")) {
      events_.push_back(KeyStroke{hotkey_scan_codes()});
    } else if (is_word(body, "Snapshot")) {
      events_.push_back(SnapshotRequest{});
    } else if (starts_with_word(body, "Wait") && (body.size() == 4 || body[4] == ' ')) {
      // Skips the word and its space. For {Wait} the body has only 4 characters, so the skip stops
      // at 4 and wait() gets an empty text, which it reports as a missing number.
      const std::size_t skip = std::min<std::size_t>(body.size(), 5);
      wait(body.substr(skip), body_at + skip);
    } else if (starts_with_word(body, "Press") && (body.size() == 5 || body[5] == ' ')) {
      const std::size_t skip = std::min<std::size_t>(body.size(), 6);
      press(body.substr(skip), body_at + skip);
    } else if (const std::optional<KeyCode> key = key_by_name(body)) {
      KeyStroke stroke;
      append_chord(stroke.scan_codes, std::span(&*key, 1));
      events_.push_back(std::move(stroke));
    } else {
      fail(body_at, "unknown key {" + std::string(body) + "}; the special keys are " +
                        std::string(special_names) + ", and {Press A+B}, {Wait N}");
    }
  }

  void wait(std::string_view digits, std::size_t digits_at) {
    const bool all_digits = !digits.empty() && std::ranges::all_of(digits, [](char c) {
      return c >= '0' && c <= '9';
    });
    if (!all_digits) {
      fail(digits_at, "{Wait N} needs N, a number of milliseconds, such as {Wait 500}");
      return;
    }
    // Nine digits reach 999999999, which fits the 32-bit sum below, and the feeder's 64-bit
    // product with 1000000 ns stays near 10^15.
    if (digits.size() > max_wait_digits) {
      fail(digits_at, "{Wait N} waits at most 999999999 milliseconds");
      return;
    }
    std::uint32_t ms = 0;
    for (char c : digits) ms = ms * 10 + static_cast<std::uint32_t>(c - '0');
    events_.push_back(Pause{ms});
  }

  // Names separated by '+'; a name that starts with '+' is the '+' key itself (Ctrl++).
  void press(std::string_view names, std::size_t names_at) {
    // Kept in the order written. For "Ctrl++" the first name ends at index 4, the separator is
    // passed, and the '+' at index 5 is taken as a name by itself; "Ctrl+" leaves an empty name
    // there and fails.
    std::vector<KeyCode> held;
    std::size_t i = 0;
    while (true) {
      const std::size_t name_at = i;
      std::size_t end = i;
      if (end < names.size() && names[end] == '+') {
        ++end;
      } else {
        while (end < names.size() && names[end] != '+') ++end;
      }
      const std::string_view name = names.substr(name_at, end - name_at);
      if (name.empty()) {
        fail(names_at + name_at, "{Press A+B+...} is missing a key name here");
        return;
      }
      const std::optional<KeyCode> key = press_key(name);
      if (!key) {
        fail(names_at + name_at, "unknown key '" + std::string(name) +
                                     "' in {Press ...}; names are Ctrl Alt LShift RShift RCtrl RAlt, "
                                     "the special keys, or one character");
        return;
      }
      held.push_back(*key);
      if (end == names.size()) break;
      i = end + 1;  // past the '+' that separates names
    }
    KeyStroke stroke;
    append_chord(stroke.scan_codes, held);
    events_.push_back(std::move(stroke));
  }

  // A character in {Press} names the key it is on; Shift is never implied, so {Press Ctrl+C} is
  // Ctrl and the C key, and a shifted key is asked for with LShift.
  static std::optional<KeyCode> press_key(std::string_view name) {
    // Single characters are looked up by character alone and never tried as key names; the shift
    // flag of the result is dropped.
    if (name.size() == 1) {
      if (const std::optional<CharKey> key = key_for_char(name[0])) return key->key;
      return std::nullopt;
    }
    return key_by_name(name);
  }

  // Takes a zero-based index into the text and stores it one-based. The first error wins, and
  // setting it is what stops the loop in run(), so a failing branch may leave at_ where it was.
  void fail(std::size_t index, std::string message) {
    if (!error_) error_ = ScriptError{index + 1, std::move(message)};
  }

  // Borrowed from the caller for the length of the parse; events and messages hold their own
  // copies, so the result does not depend on it afterwards.
  std::string_view text_;
  std::size_t at_ = 0;
  std::vector<ScriptEvent> events_;
  std::optional<ScriptError> error_;
};

}  // namespace

std::string ScriptError::describe() const {
  return "key script, character " + std::to_string(position) + ": " + message;
}

KeyScript parse_key_script(std::string_view text) { return Parser(text).run(); }

}  // namespace frontend
