#pragma once
// DOS's console device: keys from the BIOS keyboard buffer, characters to the text screen, and the
// line editor of 0Ah and of reads from CON. A read that finds no key returns `wait`: the call runs
// again once an interrupt has come, with the InDOS flag still set, and the editor keeps its line
// here between those runs.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "machine/dos/dos.h"

namespace machine::dos {

// The character Ctrl+C types.
inline constexpr std::uint8_t key_ctrl_c = 0x03;

// The line editor: what the user typed so far, and what the screen shows of it.
struct LineEditor {
  std::string text;
  std::string echo_widths;  // the columns each character took on the screen, one byte each
  bool active = false;
};

class ConsoleDevice {
 public:
  static constexpr std::uint8_t max_line_bytes = 128;  // CON reads and 0Ah's most

  explicit ConsoleDevice(Dos& dos) : dos_(dos) {}

  // The keyboard as DOS reads it: a character, or none yet. An extended key reads as 0 and its
  // scan code comes with the next read.
  std::optional<std::uint8_t> take_char();
  bool char_waiting() const;
  void flush_keys();
  // Whether Ctrl+C is the next key waiting; if so it is taken (and no other key is).
  bool take_waiting_break();

  // The screen, through the BIOS's teletype; a tab moves to the next multiple of eight.
  void write(std::uint8_t c);
  void write(std::string_view text);

  // One key into the editor; true once Enter ended the line (then `line` holds it, no CR).
  // `capacity` counts the characters the line may hold, the CR not included.
  std::optional<std::string> edit_line(std::size_t capacity);
  void start_line();

  // Ctrl+C while the command prompt reads its line ends the line there, empty, and the prompt
  // starts a new one (COMMAND's break handler); in a program's line it ends the line too, and the
  // function then runs the program's int 23h.
  void set_break_ends_line(bool on) { break_ends_line_ = on; }
  bool take_break() { return std::exchange(break_seen_, false); }
  // Ctrl+C in a program's line: the line is gone, and the call hands the key to int 23h.
  bool take_break_request() { return std::exchange(break_requested_, false); }

  // A line read from CON is handed out over several reads: what is left of it.
  std::string& pending_input() { return pending_input_; }

 private:
  void erase_last();

  Dos& dos_;
  std::optional<std::uint8_t> pending_scan_;
  LineEditor editor_;
  std::string pending_input_;
  bool break_ends_line_ = false;
  bool break_seen_ = false;
  bool break_requested_ = false;
};

// For reads (3Fh) from a handle on CON: DS:DX, CX as the call gave them; AX = bytes read.
// A cooked read edits a whole line (echoed, ended by Enter, handed back with CR LF), then hands it
// out CX bytes at a time.
Result console_read(Dos& dos, Registers& regs);
// For writes to a handle on CON.
void console_write_byte(Dos& dos, std::uint8_t byte);

}  // namespace machine::dos
