// The key script reader on any text: a script is either refused with a position inside it and a
// message, or read into key strokes in which every key that goes down comes up again before the
// stroke ends (no key is left held on the machine), and pauses within the stated limit. Reading
// the same text twice gives the same result.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "frontend/key_script.h"
#include "frontend/scan_codes.h"
#include "fuzz_check.h"

namespace {

constexpr std::uint32_t longest_pause_ms = 999'999'999;

void check_stroke(const frontend::KeyStroke& stroke) {
  fuzz::require(!stroke.scan_codes.empty(), "a key stroke sends scan codes");
  // Held count by key: the make code, plus 80h for the grey keys sent after E0h.
  std::array<int, 256> held{};
  const auto& codes = stroke.scan_codes;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    bool extended = false;
    if (codes[i] == frontend::extended_prefix) {
      fuzz::require(i + 1 < codes.size(), "E0h is followed by a code");
      extended = true;
      ++i;
    }
    const std::uint8_t code = codes[i];
    const std::size_t key = (code & 0x7F) | (extended ? 0x80 : 0);
    if ((code & frontend::break_bit) == 0) {
      ++held[key];
    } else {
      fuzz::require(held[key] > 0, "a key comes up only after it went down");
      --held[key];
    }
  }
  for (const int count : held) fuzz::require(count == 0, "every key is up at the end of its stroke");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const frontend::KeyScript script = frontend::parse_key_script(text);
  if (!script.ok()) {
    fuzz::require(script.events.empty(), "a refused script has no events");
    fuzz::require(script.error->position >= 1 && script.error->position <= size + 1,
                  "the error's position lies in the script");
    fuzz::require(!script.error->message.empty(), "the error says what is wrong");
    fuzz::require(script.error->describe().find(script.error->message) != std::string::npos,
                  "the description holds the message");
  }
  for (const frontend::ScriptEvent& event : script.events) {
    if (const auto* stroke = std::get_if<frontend::KeyStroke>(&event)) check_stroke(*stroke);
    if (const auto* pause = std::get_if<frontend::Pause>(&event))
      fuzz::require(pause->milliseconds <= longest_pause_ms, "a pause is at most 999999999 ms");
  }
  const frontend::KeyScript again = frontend::parse_key_script(text);
  fuzz::require(again.events == script.events && again.ok() == script.ok(), "reading is repeatable");
  return 0;
}
