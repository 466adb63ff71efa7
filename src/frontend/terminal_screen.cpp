#define NCURSES_WIDECHAR 1
#include "frontend/terminal_screen.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <curses.h>
#include <langinfo.h>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

#include "frontend/cp437.h"

namespace frontend {
namespace {

// Set while curses owns the terminal, so a crash handler knows whether there is one to give back.
std::atomic<bool> screen_open{false};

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
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) return;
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
}

TerminalScreen::~TerminalScreen() {
  if (!opened_) return;
  screen_open = false;
  curs_set(1);
  endwin();
  delscreen(screen_);
}

void TerminalScreen::emergency_close() {
  if (screen_open.exchange(false)) endwin();
}

void TerminalScreen::update(const machine::Memory& memory) {
  if (!opened_) return;
  TextPage page = read_text_page(memory);
  if (!full_redraw_ && page == shown_) return;
  shown_ = std::move(page);
  draw();
}

void TerminalScreen::draw() {
  if (full_redraw_) clearok(stdscr, TRUE);
  full_redraw_ = false;
  for (int row = 0; row < screen_rows && row < LINES; ++row) {
    for (int column = 0; column < screen_columns && column < COLS; ++column) {
      const TextCell& cell = shown_.at(column, row);
      const CellStyle style = colours_.style(cell.attribute);
      const wchar_t glyph[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.character)), L'\0'};
      cchar_t drawn;
      setcchar(&drawn, glyph, curses_attributes(style), style.pair, nullptr);
      mvadd_wch(row, column, &drawn);
    }
  }
  draw_status();
  const TextCursor& cursor = shown_.cursor;
  const bool cursor_shown = cursor.visible && cursor.row < LINES && cursor.column < COLS;
  curs_set(cursor_shown ? 1 : 0);
  if (cursor_shown) move(cursor.row, cursor.column);
  refresh();
}

void TerminalScreen::draw_status() {
  if (LINES <= screen_rows) return;
  std::string line = status_;
  if (!shown_.text_mode) {
    char mode[48];
    std::snprintf(mode, sizeof mode, "graphics mode %02Xh, not shown   ", shown_.mode);
    line = mode + line;
  }
  attrset(A_NORMAL);
  mvaddnstr(screen_rows, 0, line.c_str(), std::min(COLS, screen_columns));
  clrtoeol();
}

void TerminalScreen::resized() {
  if (!opened_) return;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  clear();
  full_redraw_ = true;
}

void TerminalScreen::set_status(std::string text) {
  status_ = std::move(text);
  full_redraw_ = true;
}

}  // namespace frontend
