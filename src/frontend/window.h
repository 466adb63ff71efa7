#pragma once
// The interactive machine in a window of its own (SDL): the display drawn from video memory in
// every text and graphics mode, about 60 times a second, and the keys taken by their position,
// so Ctrl and right Shift are keys of their own and the hotkey is the real Ctrl + right Shift (F12
// does it in one key, as in the terminal). F11 writes a memory snapshot, Ctrl+^ (Ctrl+6) switches
// the execution record, Ctrl+] or closing the window leaves; the title says so, and shows messages
// and the pop-up's context.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "machine/bios/screen_frame.h"
#include "machine/interrupted_program.h"
#include "machine/machine.h"

namespace frontend {

// A display to open a window on: $DISPLAY or $WAYLAND_DISPLAY is set.
bool display_available();

class MachineWindow {
 public:
  MachineWindow(machine::Machine& machine, std::filesystem::path drive, machine::InterruptedProgramQuery interrupted);
  ~MachineWindow();
  MachineWindow(const MachineWindow&) = delete;
  MachineWindow& operator=(const MachineWindow&) = delete;

  // Empty when the window is open; else why it could not be.
  const std::string& error() const { return error_; }

  // One turn: a slice of the machine, the events that came meanwhile, and a new picture when one
  // is due. The exit status once the run has ended (0, or 1 when the machine failed).
  std::optional<int> step();
  // The picture shown last, and the window's title now.
  const machine::bios::Frame& frame() const { return frame_; }
  std::string title() const;

 private:
  struct Sdl;
  void present();
  void draw_picture();
  void update_title();
  std::optional<int> handle_events(std::chrono::milliseconds wait);

  machine::Machine& machine_;
  std::filesystem::path drive_;
  machine::InterruptedProgramQuery interrupted_;
  std::unique_ptr<Sdl> sdl_;
  std::string error_;
  machine::bios::Frame frame_;
  machine::bios::Frame previous_;
  bool repaint_ = true;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_present_{};
};

// Runs a booted machine in a window until the user leaves or the machine stops; the exit status
// as run_interactive gives it, 1 when no window could be opened.
int run_window(machine::Machine& machine, const std::filesystem::path& drive,
               const machine::InterruptedProgramQuery& interrupted);

}  // namespace frontend
