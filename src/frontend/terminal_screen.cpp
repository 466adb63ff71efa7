#define NCURSES_WIDECHAR 1
#include "frontend/terminal_screen.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <curses.h>
#include <langinfo.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "frontend/cp437.h"

namespace frontend {
namespace {

// Set while curses owns the terminal, so a crash handler knows whether there is one to give back.
std::atomic<bool> screen_open{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read and written in signal handlers");

// What giving the terminal back takes, made ready while curses takes the terminal over, so that a
// crash handler needs only write() and tcsetattr(). endwin() is no help there: it is not safe in a
// signal handler, and it works from curses' record of the terminal, which a signal may catch
// half-way through a change (the cursor hidden on the screen but not yet in the record: endwin()
// then sees nothing to show again and leaves it hidden).
struct EmergencyRestore {
  termios settings{};  // the terminal's settings from before curses changed them
  bool have_settings = false;
  // Plain attributes and colours, the cursor shown, the alternate screen left, keypad reset.
  std::array<char, 512> bytes{};
  std::size_t byte_count = 0;
};
EmergencyRestore emergency;

// A terminfo string as the bytes it sends; tputs padding ($<n>) is a delay, not bytes.
void append_capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  std::string bytes;
  for (std::string_view rest = value; !rest.empty();) {
    if (rest.starts_with("$<")) {
      if (const auto end = rest.find('>'); end != std::string_view::npos) {
        rest.remove_prefix(end + 1);
        continue;
      }
    }
    bytes.push_back(rest.front());
    rest.remove_prefix(1);
  }
  if (bytes.size() > emergency.bytes.size() - emergency.byte_count) return;  // whole or not at all
  bytes.copy(emergency.bytes.data() + emergency.byte_count, bytes.size());
  emergency.byte_count += bytes.size();
}

void prepare_emergency_restore() {
  emergency.byte_count = 0;
  for (const char* name : {"sgr0", "op", "cnorm", "rmcup", "rmkx"}) append_capability(name);
}

attr_t curses_attributes(const CellStyle& style) {
  attr_t attributes = A_NORMAL;
  if (style.bold) attributes |= A_BOLD;
  if (style.blink) attributes |= A_BLINK;
  if (style.reverse) attributes |= A_REVERSE;
  return attributes;
}

}  // namespace

TerminalScreen::TerminalScreen() {
  // Glyphs go out as UTF-8 only with a UTF-8 locale in force; a plain "C" locale would turn the
  // box drawing into question marks, and terminals today are UTF-8.
  std::setlocale(LC_ALL, "");
  if (std::string_view(nl_langinfo(CODESET)) != "UTF-8") std::setlocale(LC_CTYPE, "C.UTF-8");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
  emergency.have_settings = tcgetattr(STDOUT_FILENO, &emergency.settings) == 0;
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) return;
  prepare_emergency_restore();
  opened_ = true;
  screen_open = true;
  raw();  // Ctrl+C, Ctrl+Z, Ctrl+S go to the machine as keys, not to the host
  noecho();
  nonl();
  keypad(stdscr, FALSE);  // escape sequences are decoded by our own decoder
  intrflush(stdscr, FALSE);
  if (has_colors()) {
    start_color();
    colours_ = TextColours(TextColours::depth_for(COLORS, COLOR_PAIRS));
    for (int pair = 1; pair <= colours_.pair_count(); ++pair) {
      const PairColours colours = colours_.pair_colours(pair);
      init_pair(static_cast<short>(pair), colours.foreground, colours.background);
    }
  }
  take_size();
}

TerminalScreen::~TerminalScreen() {
  if (!opened_) return;
  curs_set(1);
  endwin();
  // Only now: a crash inside endwin() still finds a terminal to give back.
  screen_open = false;
  delscreen(screen_);
}

void TerminalScreen::emergency_close() {
  if (!screen_open.exchange(false)) return;
  const int saved_errno = errno;
  // What curses still holds unsent is dropped: half a screen update is not worth drawing.
  std::size_t sent = 0;
  while (sent < emergency.byte_count) {
    const ssize_t put = ::write(STDOUT_FILENO, emergency.bytes.data() + sent, emergency.byte_count - sent);
    if (put > 0) {
      sent += static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // the terminal has gone away
    }
  }
  // TCSANOW: the bytes above have passed the line discipline already, and a handler must not
  // wait on a terminal that nobody reads.
  if (emergency.have_settings) tcsetattr(STDOUT_FILENO, TCSANOW, &emergency.settings);
  errno = saved_errno;
}

void TerminalScreen::update(const platform::Memory& memory) {
  if (!opened_) return;
  TextPage page = read_text_page(memory);
  if (!full_redraw_ && page == shown_ && status_text() == status_shown_) return;
  shown_ = std::move(page);
  draw();
}

void TerminalScreen::draw() {
  if (full_redraw_) {
    clear();
    clearok(stdscr, TRUE);
  }
  full_redraw_ = false;
  for (int row = 0; row < layout_.rows; ++row) {
    for (int column = 0; column < layout_.columns; ++column) {
      const TextCell& cell = shown_.at(column, row);
      const CellStyle style = colours_.style(cell.attribute);
      const wchar_t glyph[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.character)), L'\0'};
      cchar_t drawn;
      setcchar(&drawn, glyph, curses_attributes(style), style.pair, nullptr);
      mvadd_wch(layout_.top + row, layout_.left + column, &drawn);
    }
  }
  draw_status();
  const TextCursor& cursor = shown_.cursor;
  const bool cursor_shown = cursor.visible && cursor.row < layout_.rows && cursor.column < layout_.columns;
  curs_set(cursor_shown ? 1 : 0);
  if (cursor_shown) move(layout_.top + cursor.row, layout_.left + cursor.column);
  refresh();
}

std::string TerminalScreen::status_text() const {
  const auto now = StatusLine::Clock::now();
  if (!layout_.status_own_row) return status_.message(now).value_or("");
  std::string line = status_.text(now);
  if (!shown_.text_mode) {
    char mode[48];
    std::snprintf(mode, sizeof mode, "graphics mode %02Xh, its text shown   ", shown_.mode);
    line = mode + line;
  }
  return line;
}

void TerminalScreen::draw_status() {
  status_shown_ = status_text();
  // Without a row of its own the line covers the screen's last row, and only while a message
  // lasts; the page drawn just before has put that row back once it is gone.
  if (!layout_.status_own_row && status_shown_.empty()) return;
  attrset(layout_.status_own_row ? A_NORMAL : A_REVERSE);
  mvaddnstr(layout_.status_row, 0, status_shown_.c_str(), layout_.status_width);
  if (layout_.status_own_row) {
    clrtoeol();
  } else {
    // Reverse video to the terminal's edge, so the message reads as a bar over the screen.
    for (int column = static_cast<int>(status_shown_.size()); column < layout_.status_width; ++column)
      mvaddch(layout_.status_row, column, ' ');
  }
  attrset(A_NORMAL);
}

void TerminalScreen::take_size() {
  layout_ = screen_layout(LINES, COLS);
  if (layout_.cropped) show_message(cropped_message(LINES, COLS));
}

void TerminalScreen::resized() {
  if (!opened_) return;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  take_size();
  full_redraw_ = true;
}

void TerminalScreen::show_message(std::string text) {
  // The next update sees the status line changed and draws it; the page needs no redraw.
  status_.show(std::move(text), StatusLine::Clock::now());
}

}  // namespace frontend
