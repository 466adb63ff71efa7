/*
 * Turns BIOS key words into characters and edited lines, and sends characters to the teletype on
 * the active page. The line editor draws its keys from take_char and echoes them as it stores
 * them; console_read queues the finished line and hands it out in pieces. The owed scan code, the
 * unfinished line and the queue stay in ConsoleDevice between calls, so a read that ran out of
 * keys can run again and go on where it stopped.
 */
#include "machine/dos/console_io.h"

#include <algorithm>

#include "machine/bios/keyboard_buffer.h"
#include "machine/bios/text_screen.h"

namespace machine::dos {

namespace {

constexpr std::uint8_t key_enter = '\r';
constexpr std::uint8_t key_backspace = '\b';
constexpr std::uint8_t key_delete = 0x7F;
constexpr std::uint8_t key_escape = 0x1B;
constexpr std::uint8_t key_line_feed = '\n';
constexpr std::uint8_t key_tab = '\t';
constexpr std::uint8_t bell = 0x07;
constexpr std::uint8_t extended_prefix = 0xE0;  // the grey keys of a 101-key keyboard
constexpr int tab_columns = 8;

std::uint8_t cursor_column(platform::Memory& memory) {
  const bios::TextScreen screen(memory);
  return screen.cursor(screen.active_page()).column;
}

}  // namespace

bool ConsoleDevice::char_waiting() const { return pending_scan_.has_value() || !bios::KeyboardBuffer(dos_.memory()).empty(); }

// While a scan code is still owed, the key in the buffer is not the next character, so it stays
// there. Only the low byte is compared, because the high byte carries the scan code.
bool ConsoleDevice::take_waiting_break() {
  bios::KeyboardBuffer keys(dos_.memory());
  const auto key = keys.peek();
  if (pending_scan_ || !key || static_cast<std::uint8_t>(*key) != key_ctrl_c) return false;
  keys.pop();
  return true;
}

std::optional<std::uint8_t> ConsoleDevice::take_char() {
  if (pending_scan_) {
    const std::uint8_t scan = *pending_scan_;
    pending_scan_.reset();
    return scan;
  }
  const auto key = bios::KeyboardBuffer(dos_.memory()).pop();
  if (!key) return std::nullopt;
  const auto ascii = static_cast<std::uint8_t>(*key);
  const auto scan = static_cast<std::uint8_t>(*key >> 8);
  // The word 4B00h gives 0 now and 4Bh on the next read. With a zero scan code there is no second
  // half to owe, so the low byte passes as a plain character.
  if ((ascii == 0 || ascii == extended_prefix) && scan != 0) {
    pending_scan_ = scan;
    return 0;
  }
  return ascii;
}

void ConsoleDevice::flush_keys() {
  pending_scan_.reset();
  bios::KeyboardBuffer buffer(dos_.memory());
  while (buffer.pop()) {
  }
}

void ConsoleDevice::write(std::uint8_t c) {
  platform::Memory& m = dos_.memory();
  bios::TextScreen screen(m);
  if (c == key_tab) {
    // The space goes out before the column is tested, so a tab moves even from a tab stop: three
    // spaces from column 5, eight from column 8.
    do {
      screen.teletype(screen.active_page(), ' ', std::nullopt);
    } while (cursor_column(m) % tab_columns != 0);
    return;
  }
  screen.teletype(screen.active_page(), c, std::nullopt);
}

void ConsoleDevice::write(std::string_view text) {
  for (const char c : text) write(static_cast<std::uint8_t>(c));
}

void ConsoleDevice::start_line() { editor_ = {std::string(), std::string(), true}; }

// text and echo_widths hold one entry per character and must shrink together. A character echoed
// as ^A has width 2 and takes two rounds to wipe.
void ConsoleDevice::erase_last() {
  if (editor_.text.empty()) return;
  const int width = static_cast<unsigned char>(editor_.echo_widths.back());
  editor_.text.pop_back();
  editor_.echo_widths.pop_back();
  for (int i = 0; i < width; ++i) write("\b \b");
}

// Running out of keys returns nothing and leaves the editor active, so the next call continues the
// same text. Ctrl+C returns an empty string, as a bare Enter does; only the break flags tell them
// apart.
std::optional<std::string> ConsoleDevice::edit_line(std::size_t capacity) {
  if (!editor_.active) start_line();
  platform::Memory& m = dos_.memory();
  while (const auto key = take_char()) {
    const std::uint8_t c = *key;
    if (c == 0) {
      take_char();  // an editing key this editor does not know: its scan code goes too
      continue;
    }
    if (c == key_enter) {
      write(key_enter);
      editor_.active = false;
      return std::move(editor_.text);
    }
    if (c == key_backspace || c == key_delete) {
      erase_last();
      continue;
    }
    if (c == key_escape || c == key_ctrl_c) {
      // The line is thrown away and typing starts again on a fresh row, as DOS shows it.
      write(c == key_escape ? "\\" : "^C");
      write("\r\n");
      if (c == key_ctrl_c) {
        editor_.active = false;
        (break_ends_line_ ? break_seen_ : break_requested_) = true;
        return std::string();
      }
      start_line();
      continue;
    }
    if (c == key_line_feed) continue;
    // Enter, the erasing keys and Escape are handled above, so a full line can still be ended or
    // shortened.
    if (editor_.text.size() >= capacity) {
      write(bell);
      continue;
    }
    const std::uint8_t before = cursor_column(m);
    if (c < 0x20 && c != key_tab) {
      write('^');
      write(static_cast<std::uint8_t>(c + '@'));
    } else {
      write(c);
    }
    const std::uint8_t after = cursor_column(m);
    const int width = after >= before ? after - before : 1;
    editor_.text.push_back(static_cast<char>(c));
    editor_.echo_widths.push_back(static_cast<char>(std::max(width, 1)));
  }
  return std::nullopt;
}

Result console_read(Dos& dos, Registers& regs) {
  ConsoleDevice& console = dos.console();
  std::string& pending = console.pending_input();
  if (pending.empty()) {
    // A new call drops whatever an earlier one left in the editor; a resumed call must keep what
    // was typed before the wait.
    if (!dos.resuming_call()) console.start_line();
    // Two bytes are kept back for CR LF: 126 characters fill the 128.
    auto line = console.edit_line(ConsoleDevice::max_line_bytes - 2);
    if (!line) return Result::wait();
    if (console.take_break_request()) return Result::break_key();
    console.write('\n');
    pending = *line + "\r\n";
  }
  // With CX=3 the line AB gives A, B, CR now and leaves LF, which the next read returns without
  // asking for a key.
  const std::size_t count = std::min<std::size_t>(regs.cx(), pending.size());
  platform::Memory& m = dos.memory();
  for (std::size_t i = 0; i < count; ++i)
    m.write8(regs.ds, static_cast<std::uint16_t>(regs.dx() + i), static_cast<std::uint8_t>(pending[i]));
  pending.erase(0, count);
  regs.set_ax(static_cast<std::uint16_t>(count));
  return Result::ok();
}

void console_write_byte(Dos& dos, std::uint8_t byte) { dos.console().write(byte); }

}  // namespace machine::dos
