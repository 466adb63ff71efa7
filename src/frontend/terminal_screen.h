#pragma once
// The machine's text page on the host terminal through curses: glyphs of code page 437 as
// Unicode, the 16 colours and blink of the attribute byte, and the hardware cursor, centred in the
// terminal. Below the 25 rows, where the terminal has room, a status line; without the room, a
// message covers the last row while it lasts.
#include <string>

#include "frontend/screen_layout.h"
#include "frontend/screen_text.h"
#include "frontend/status_line.h"
#include "frontend/text_colours.h"
#include "platform/memory.h"

struct screen;  // curses' own

namespace frontend {

class TerminalScreen {
 public:
  // Takes over the terminal (raw input, no echo); opened() is false if there is none to take.
  TerminalScreen();
  ~TerminalScreen();  // gives the terminal back as it was
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  bool opened() const { return opened_; }

  // Draws the page if it, the cursor or the status line changed since the last draw (or a
  // redraw was asked for).
  void update(const platform::Memory& memory);
  // The terminal changed size: take the new size and draw everything again.
  void resized();
  // A message on the status line for a few seconds.
  void show_message(std::string text);
  // What the status line says in place of the keys' help while not empty (the pop-up's context).
  void show_context(std::string text) { status_.set_context(std::move(text)); }

  // For fatal signal handlers and exit(): gives the terminal back if a screen is open, whatever
  // state curses is in. Async-signal-safe: it sends bytes prepared when the screen opened and puts
  // back the settings saved then. Not for normal use.
  static void emergency_close();

 private:
  void draw();
  void draw_status();
  // The status line as it should read now; a change of it is a reason to draw.
  std::string status_text() const;
  void take_size();

  struct screen* screen_ = nullptr;
  bool opened_ = false;
  TextColours colours_{TextColours::Depth::none};
  bool full_redraw_ = true;
  TextPage shown_;
  ScreenLayout layout_;
  // Two spaces between the keys keep the line within 80 columns.
  StatusLine status_{"F12 hotkey (Ctrl+Right Shift)  F11 memory snapshot  Ctrl+^ record  Ctrl+] leave"};
  std::string status_shown_;
};

}  // namespace frontend
