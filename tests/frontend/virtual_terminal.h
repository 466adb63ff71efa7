/*
 * Replays a byte stream into a grid that holds one glyph string per cell. feed() hands each
 * position to step(), which prints text, moves the cursor and passes escape sequences on to
 * escape() and control(); each of them returns the index of the next unread byte. Cursor, scroll
 * margins and saved position carry over between calls, but a half-received sequence does not, so
 * output should be fed whole, from its start, into a new terminal.
 */
#pragma once
// A small terminal that plays back what curses sent to an xterm: enough of the control sequences
// to know which text stands where on the screen. Colours and modes are ignored.
#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace pty_test {

class VirtualTerminal {
 public:
  // Both sizes must be at least 1, as clamp() needs a range that is not empty.
  VirtualTerminal(int rows, int columns)
      : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns), " "),
        bottom_(rows - 1) {}

  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) i = step(bytes, i);
  }

  // One row as UTF-8, trailing blanks cut.
  std::string row(int r) const {
    std::string line;
    for (int c = 0; c < columns_; ++c) line += cell(r, c);
    // For a blank row find_last_not_of() gives npos, and npos + 1 wraps to 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
  }
  // The text of a row from a column on, trailing blanks cut.
  std::string row_from(int r, int column) const {
    // The column counts cells; an offset into the string from row() counts bytes and differs after
    // a multibyte glyph.
    std::string line;
    for (int c = column; c < columns_; ++c) line += cell(r, c);
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
  }
  std::string screen() const {
    std::string all;
    for (int r = 0; r < rows_; ++r) all += row(r) + "\n";
    return all;
  }

 private:
  // Row by row: row 2, column 10 of a terminal 100 wide is cell 210. The indexes are not checked,
  // so callers keep them on the screen.
  const std::string& cell(int r, int c) const { return cells_[static_cast<std::size_t>(r * columns_ + c)]; }
  std::string& cell(int r, int c) { return cells_[static_cast<std::size_t>(r * columns_ + c)]; }

  // A parameter left out arrives as 0 or not at all, and both take the fallback.
  static int arg(const std::vector<int>& args, std::size_t n, int fallback) {
    return n < args.size() && args[n] > 0 ? args[n] : fallback;
  }
  // This also ends a pending wrap, pulling column_ back from columns_ to the last column.
  void clamp() {
    row_ = std::clamp(row_, 0, rows_ - 1);
    column_ = std::clamp(column_, 0, columns_ - 1);
  }
  // The range excludes `to` and may reach past either edge.
  void blank(int r, int from, int to) {
    for (int c = std::max(from, 0); c < std::min(to, columns_); ++c) cell(r, c) = " ";
  }
  // Rows top..bottom move up by n (down for n < 0), blank rows opening.
  void scroll(int top, int bottom, int n) {
    // Copying starts at the edge the rows move towards, so each row is read before it is
    // overwritten; the downward loop runs the other way for the same reason.
    for (; n > 0; --n) {
      for (int r = top; r < bottom; ++r)
        for (int c = 0; c < columns_; ++c) cell(r, c) = cell(r + 1, c);
      blank(bottom, 0, columns_);
    }
    for (; n < 0; ++n) {
      for (int r = bottom; r > top; --r)
        for (int c = 0; c < columns_; ++c) cell(r, c) = cell(r - 1, c);
      blank(top, 0, columns_);
    }
  }
  // The region scrolls just when the cursor is on its bottom margin; below the margin the cursor
  // moves down until the last row. The column stays.
  void line_feed() {
    if (row_ == bottom_) scroll(top_, bottom_, 1);
    else if (row_ < rows_ - 1) ++row_;
  }
  // After a glyph in the last column the cursor rests at columns_, and the next glyph wraps. A
  // full bottom row therefore does not scroll the screen by itself.
  void put(std::string glyph) {
    if (column_ >= columns_) {  // the deferred wrap of an xterm
      column_ = 0;
      line_feed();
    }
    cell(row_, column_) = glyph;
    last_ = std::move(glyph);
    ++column_;
  }

  std::size_t step(std::string_view b, std::size_t i) {
    const auto byte = static_cast<unsigned char>(b[i]);
    if (byte == 0x1B) return escape(b, i + 1);
    // Backspace and tab treat a pending wrap as the last column: at 80 columns, backspace goes
    // from 80 to 78. Tab goes from 3 to 8.
    if (byte == '\r') column_ = 0;
    else if (byte == '\n') line_feed();
    else if (byte == '\b') column_ = std::max(0, std::min(column_, columns_ - 1) - 1);
    else if (byte == '\t') column_ = std::min(columns_ - 1, (column_ / 8 + 1) * 8);
    else if (byte >= 0x20) {
      // The lead byte gives the UTF-8 length, cut to what is left of the input; the glyph takes
      // one cell whatever its length.
      std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
      length = std::min(length, b.size() - i);
      put(std::string(b.substr(i, length)));
      return i + length;
    }
    return i + 1;
  }

  std::size_t escape(std::string_view b, std::size_t i) {
    if (i >= b.size()) return i;
    const char kind = b[i];
    if (kind == '[') return control(b, i + 1);
    if (kind == ']') {  // operating system command, up to BEL or ST
      while (i < b.size() && b[i] != '\a' && !(b[i] == '\\' && b[i - 1] == 0x1B)) ++i;
      // Without a terminator this is one past the size, which still ends the loop in feed().
      return i + 1;
    }
    // These take one more byte, skipped here so that it is not printed as text.
    if (kind == '(' || kind == ')' || kind == '#') return i + 2;
    if (kind == '7') saved_ = {row_, column_};
    if (kind == '8') std::tie(row_, column_) = saved_;
    // The mirror of line_feed(): at the top margin the region scrolls down.
    if (kind == 'M') {
      if (row_ == top_) scroll(top_, bottom_, -1);
      else if (row_ > 0) --row_;
    }
    return i + 1;
  }

  // Collects the numbers up to the final byte: "12;40H" gives {12, 40} and puts the cursor at row
  // 11, column 39, counted from 0.
  std::size_t control(std::string_view b, std::size_t i) {
    std::vector<int> args;
    bool private_mode = false;
    int value = 0;
    bool any = false;
    for (; i < b.size(); ++i) {
      const char c = b[i];
      if (c == '?' || c == '>' || c == '=') {
        private_mode = true;
      } else if (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        any = true;
      } else if (c == ';') {
        args.push_back(any ? value : 0);
        value = 0;
        any = false;
      } else {
        break;
      }
    }
    if (i >= b.size()) return i;
    // The last number has no semicolon after it. Pushing it here also means args is never empty,
    // so args[0] below exists.
    args.push_back(any ? value : 0);
    const char final = b[i];
    // Private sequences are consumed to their final byte, without effect.
    if (private_mode) return i + 1;
    const int n = arg(args, 0, 1);
    // Cases that break have moved the cursor and share the clamp() at the end; the others return
    // by themselves.
    switch (final) {
      case 'H': case 'f': row_ = arg(args, 0, 1) - 1; column_ = arg(args, 1, 1) - 1; break;
      case 'A': row_ -= n; break;
      case 'B': row_ += n; break;
      case 'C': column_ += n; break;
      case 'D': column_ = std::min(column_, columns_ - 1) - n; break;
      case 'G': case '`': column_ = n - 1; break;
      case 'd': row_ = n - 1; break;
      case 'K': {
        clamp();
        // Read directly, since n would turn a missing or zero mode into 1.
        const int mode = args[0];
        if (mode == 0) blank(row_, column_, columns_);
        if (mode == 1) blank(row_, 0, column_ + 1);
        if (mode == 2) blank(row_, 0, columns_);
        return i + 1;
      }
      case 'J': {
        clamp();
        const int mode = args[0];
        if (mode == 0) {
          blank(row_, column_, columns_);
          for (int r = row_ + 1; r < rows_; ++r) blank(r, 0, columns_);
        } else if (mode == 1) {
          for (int r = 0; r < row_; ++r) blank(r, 0, columns_);
          blank(row_, 0, column_ + 1);
        } else {
          for (int r = 0; r < rows_; ++r) blank(r, 0, columns_);
        }
        return i + 1;
      }
      case 'X': clamp(); blank(row_, column_, column_ + n); return i + 1;
      // put() takes its glyph by value, so it can assign last_ while repeating it.
      case 'b': for (int k = 0; k < n; ++k) put(last_); return i + 1;
      case '@': {
        clamp();
        // From the right, so that each cell is read before it is overwritten; deleting, below,
        // goes from the left.
        for (int c = columns_ - 1; c >= column_ + n; --c) cell(row_, c) = cell(row_, c - n);
        blank(row_, column_, column_ + n);
        return i + 1;
      }
      case 'P': {
        clamp();
        for (int c = column_; c < columns_; ++c) cell(row_, c) = c + n < columns_ ? cell(row_, c + n) : " ";
        return i + 1;
      }
      // With the cursor's row as the top of the scroll, the rows above it stay.
      case 'L': clamp(); scroll(row_, bottom_, -n); return i + 1;
      case 'M': clamp(); scroll(row_, bottom_, n); return i + 1;
      case 'S': scroll(top_, bottom_, n); return i + 1;
      case 'T': scroll(top_, bottom_, -n); return i + 1;
      // Margins arrive counted from 1 and inclusive: "5;20r" sets 4 and 19. Left out, they mean
      // the whole screen.
      case 'r':
        top_ = arg(args, 0, 1) - 1;
        bottom_ = std::min(arg(args, 1, rows_), rows_) - 1;
        row_ = 0;
        column_ = 0;
        return i + 1;
      default: return i + 1;  // colours, modes, window reports
    }
    clamp();
    return i + 1;
  }

  int rows_;
  int columns_;
  std::vector<std::string> cells_;
  int row_ = 0;
  // Ranges from 0 to columns_, where columns_ itself marks a wrap still to come.
  int column_ = 0;
  int top_ = 0;
  int bottom_;
  std::pair<int, int> saved_{0, 0};
  std::string last_ = " ";
};

}  // namespace pty_test
