#pragma once
// Capstone in 16-bit mode, which gives the true length of every documented 8086-80486 encoding:
// the tests' independent judge of where an instruction ends.
#include <capstone/capstone.h>

#include <cstddef>
#include <cstdint>

namespace disasm_test {

class Capstone {
 public:
  Capstone() {
    cs_open(CS_ARCH_X86, CS_MODE_16, &handle_);
    insn_ = cs_malloc(handle_);
  }
  ~Capstone() {
    cs_free(insn_, 1);
    cs_close(&handle_);
  }
  Capstone(const Capstone&) = delete;
  Capstone& operator=(const Capstone&) = delete;

  // 0 when Capstone finds no instruction there (an encoding no processor documents).
  int length(const std::uint8_t* bytes, std::size_t size) {
    std::uint64_t address = 0x100;
    if (!cs_disasm_iter(handle_, &bytes, &size, &address, insn_)) return 0;
    return insn_->size;
  }

 private:
  csh handle_ = 0;
  cs_insn* insn_ = nullptr;
};

}  // namespace disasm_test
