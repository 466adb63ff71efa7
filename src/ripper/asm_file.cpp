/*
 * Collects assembler text in a fixed buffer and writes it to a DOS file whenever the buffer fills,
 * and again on close. Call create first: it resets the counters and the failure mark, and while no
 * file is open, write and write_filled do nothing.
 */
#include "ripper/asm_file.h"

#include <algorithm>
#include <cstring>

namespace ripper {

void AsmFile::create(std::string_view name) {
  const platform::DosResult created = services_->dos_create(name);
  open_ = created.ok();
  handle_ = created.ax;
  pending_bytes_ = 0;
  lines_ = 0;
  line_open_ = false;
  write_failed_ = false;
}

// Copies bytes as they are, so a line feed in the text would get no CR and would not be counted.
void AsmFile::put_text(std::string_view text) {
  while (!text.empty()) {
    if (pending_bytes_ == pending_.size()) flush();
    const std::size_t n = std::min(text.size(), pending_.size() - pending_bytes_);
    std::memcpy(pending_.data() + pending_bytes_, text.data(), n);
    pending_bytes_ += n;
    text.remove_prefix(n);
  }
}

void AsmFile::write(std::string_view text) {
  if (!open_) return;
  while (!text.empty()) {
    // Runs without a line feed are copied whole; each line feed goes out as CR LF.
    const std::size_t run = std::min(text.find('\n'), text.size());
    std::size_t done = 0;
    while (done < run) {
      if (pending_bytes_ == pending_.size()) flush();
      const std::size_t n = std::min(run - done, pending_.size() - pending_bytes_);
      std::memcpy(pending_.data() + pending_bytes_, text.data() + done, n);
      pending_bytes_ += n;
      done += n;
    }
    if (run == text.size()) {
      if (run != 0) line_open_ = true;
      return;
    }
    // CR and LF are stored together, so with one byte free the buffer is emptied first; otherwise
    // the second would land past its end.
    if (pending_bytes_ + 2 > pending_.size()) flush();
    pending_[pending_bytes_++] = '\r';
    pending_[pending_bytes_++] = '\n';
    ++lines_;
    line_open_ = false;
    text.remove_prefix(run + 1);
  }
}

void AsmFile::put_blanks(std::size_t count) {
  while (count != 0) {
    if (pending_bytes_ == pending_.size()) flush();
    const std::size_t n = std::min(count, pending_.size() - pending_bytes_);
    std::memset(pending_.data() + pending_bytes_, ' ', n);
    pending_bytes_ += n;
    count -= n;
  }
}

void AsmFile::write_filled(std::size_t indent, std::string_view text, std::size_t fill) {
  if (!open_) return;
  put_blanks(indent);
  put_text(text);
  // At least one blank follows the text: with fill 8, a text of 5 gets 3 blanks and a text of 10
  // gets 1.
  put_blanks(text.size() < fill ? fill - text.size() : 1);
  if (pending_bytes_ + 2 > pending_.size()) flush();
  pending_[pending_bytes_++] = '\r';
  pending_[pending_bytes_++] = '\n';
  ++lines_;
  line_open_ = false;
}

void AsmFile::flush() {
  if (open_ && pending_bytes_ != 0) {
    const platform::DosResult put =
        services_->dos_write_bytes(handle_, std::string_view(pending_.data(), pending_bytes_));
    // A full disk can show up as a successful call that took fewer bytes, so the count is compared
    // too.
    if (!put.ok() || put.ax != pending_bytes_) write_failed_ = true;
  }
  pending_bytes_ = 0;
}

void AsmFile::close() {
  if (!open_) return;
  // Must come before open_ is cleared, as flush drops the pending bytes of a file that is not
  // open.
  flush();
  services_->dos_close(handle_);
  open_ = false;
}

}  // namespace ripper
