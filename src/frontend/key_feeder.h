#pragma once
// Types a key script into the machine at the pace a program reads it: a key goes to the keyboard
// controller once the key before it has been taken out of the BIOS keyboard buffer (or, for keys
// that put nothing there, once the buffer is empty) and the controller and int 09h are done with
// it. So type-ahead behaves as on a PC and a script never outruns the program it drives.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "frontend/key_script.h"
#include "machine/keyboard_controller.h"
#include "machine/pic.h"
#include "platform/memory.h"

namespace frontend {

class KeyFeeder {
 public:
  // `snapshot` serves the script's {Snapshot}s.
  explicit KeyFeeder(std::vector<ScriptEvent> events, std::function<void()> snapshot = {})
      : events_(std::move(events)), snapshot_(std::move(snapshot)) {}

  // Called between slices with machine time now; delivers at most one key.
  void step(machine::KeyboardController& keyboard, const machine::Pic& pic,
            const platform::Memory& memory, std::uint64_t now_ns);

  // Every event went out and the controller has handed the last code to the machine.
  bool used_up(const machine::KeyboardController& keyboard) const {
    return next_ == events_.size() && keyboard.idle();
  }

 private:
  std::vector<ScriptEvent> events_;
  std::function<void()> snapshot_;
  std::size_t next_ = 0;
  std::optional<std::uint64_t> pause_until_ns_;  // set while a {Wait N} holds delivery
};

}  // namespace frontend
