#include "ripper/asm_file.h"

namespace ripper {

void AsmFile::create(std::string_view name) {
  const resident::DosResult created = services_->dos_create(name);
  open_ = created.ok();
  handle_ = created.ax;
  pending_bytes_ = 0;
}

void AsmFile::write(std::string_view text) {
  if (!open_) return;
  for (const char c : text) {
    if (pending_bytes_ + 2 > pending_.size()) flush();
    if (c == '\n') pending_[pending_bytes_++] = '\r';
    pending_[pending_bytes_++] = c;
  }
}

void AsmFile::flush() {
  if (open_ && pending_bytes_ != 0)
    services_->dos_write_bytes(handle_, std::string_view(pending_.data(), pending_bytes_));
  pending_bytes_ = 0;
}

void AsmFile::close() {
  if (!open_) return;
  flush();
  services_->dos_close(handle_);
  open_ = false;
}

}  // namespace ripper
