#pragma once
// The key script language of headless runs: plain characters typed as the keys that give them,
// {Name} for a special key, {Hotkey}, {Press A+B+...} for keys held together, {Wait N} for N ms
// of machine time, {Snapshot} for what F11 does in the terminal, and {{ and }} for literal
// braces. Line breaks are skipped, so a script can be
// laid out on lines in a file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace frontend {

// One key as the keyboard sends it: all its make and break codes, delivered together.
struct KeyStroke {
  std::vector<std::uint8_t> scan_codes;
  bool operator==(const KeyStroke&) const = default;
};

// Machine time that must pass before the next key goes out.
struct Pause {
  std::uint32_t milliseconds = 0;
  bool operator==(const Pause&) const = default;
};

// A memory snapshot, taken once the key before it has been read, as F11 takes one at once.
struct SnapshotRequest {
  bool operator==(const SnapshotRequest&) const = default;
};

using ScriptEvent = std::variant<KeyStroke, Pause, SnapshotRequest>;

struct ScriptError {
  std::size_t position = 0;  // 1-based character of the script where the problem starts
  std::string message;
  // "key script, character 7: ..." for a user's eyes.
  std::string describe() const;
};

struct KeyScript {
  std::vector<ScriptEvent> events;
  std::optional<ScriptError> error;  // set: the script was not accepted and events is empty
  bool ok() const { return !error.has_value(); }
};

KeyScript parse_key_script(std::string_view text);

}  // namespace frontend
