#pragma once
// Host terminal input to PC keys. A terminal sends bytes: characters, control bytes for Ctrl+letter,
// ESC before a character for Alt+letter, and ESC sequences for the cursor and function keys. A
// lone ESC is the Esc key only once no further byte has followed within a short delay.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace frontend {

// Where terminal bytes come from: the tty in the interactive run, a list in tests.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte, waiting at most `wait` for it; nothing if none came in that time.
  virtual std::optional<std::uint8_t> next_byte(std::chrono::milliseconds wait) = 0;
};

enum class HostAction {
  keys,      // scan_codes go to the keyboard controller
  snapshot,  // F11: write a memory snapshot
  leave,     // Ctrl+]: end the interactive run
  record,    // Ctrl+^ (Ctrl+6): switch the execution record on or off
};

struct HostInput {
  HostAction action = HostAction::keys;
  std::vector<std::uint8_t> scan_codes;
  bool operator==(const HostInput&) const = default;
};

class HostKeyDecoder {
 public:
  static constexpr std::chrono::milliseconds default_escape_delay{50};

  explicit HostKeyDecoder(ByteSource& source,
                          std::chrono::milliseconds escape_delay = default_escape_delay)
      : source_(source), escape_delay_(escape_delay) {}

  // The next key, waiting at most `wait` for its first byte. A UTF-8 character of code page 437
  // comes as Alt and its code on the keypad. Bytes that are no key (an unknown sequence, a
  // character the code page does not have) are skipped.
  std::optional<HostInput> poll(std::chrono::milliseconds wait = std::chrono::milliseconds{0});

 private:
  struct Decoded;
  Decoded decode(std::uint8_t first);
  Decoded decode_escape();
  Decoded decode_csi();
  Decoded decode_ss3();
  // The rest of a UTF-8 sequence after `lead`, as a byte of code page 437.
  std::optional<std::uint8_t> code_page_character(std::uint8_t lead);
  std::optional<std::uint8_t> next(std::chrono::milliseconds wait);

  ByteSource& source_;
  std::chrono::milliseconds escape_delay_;
  std::optional<std::uint8_t> pushed_back_;  // read too far: the start of the next key
};

}  // namespace frontend
