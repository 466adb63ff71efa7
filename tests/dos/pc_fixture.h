#pragma once
// A whole PC on a scratch drive: BIOS, DOS and the command prompt, typed at through the headless
// run, plus single DOS calls on behalf of the current process, for what the screen does not show.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/headless.h"
#include "machine/dos/dos.h"
#include "machine/pc.h"
#include "machine/shell/shell.h"

namespace dos_test {

class ScratchDrive {
 public:
  ScratchDrive() {
    std::string pattern = (std::filesystem::temp_directory_path() / "msn-pc-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchDrive() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDrive(const ScratchDrive&) = delete;
  ScratchDrive& operator=(const ScratchDrive&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, std::string_view bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

 private:
  std::filesystem::path path_;
};

class PcTest : public ::testing::Test {
 protected:
  void boot() { pc_ = machine::boot_pc({drive_.path()}); }
  machine::Machine& machine() { return pc_->machine(); }
  machine::dos::Dos& dos() { return pc_->dos(); }
  platform::Memory& memory() { return pc_->machine().memory(); }

  // Types a key script at whatever runs and lets the machine settle; the screen after it.
  std::string type(std::string_view keys) {
    frontend::HeadlessRun run(machine());
    const auto result = run.run(keys, std::chrono::seconds(20));
    last_outcome_ = result.outcome;
    return result.screen;
  }

  // The int 21h service on the registers given, as its ROM stub's trap runs it: the caller's iret
  // frame sits on a stack in the scratch segment, and the carry flag comes back from there.
  machine::Registers dos_call(machine::Registers in) {
    constexpr std::uint16_t frame = 0xFFF0;
    if (in.ds == 0) in.ds = scratch_segment;
    if (in.es == 0) in.es = scratch_segment;
    in.ss = scratch_segment;
    in.esp = frame;
    memory().write16(scratch_segment, frame, 0x0000);
    memory().write16(scratch_segment, frame + 2, 0x0000);
    memory().write16(scratch_segment, frame + 4, 0x0202);
    EXPECT_EQ(dos().call(in), machine::TrapResult::done);
    in.eflags = memory().read16(scratch_segment, frame + 4);
    return in;
  }
  // An ASCIZ string in the scratch segment, for the calls that take a name.
  std::uint16_t put_string(std::uint16_t offset, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
      memory().write8(scratch_segment, static_cast<std::uint16_t>(offset + i), static_cast<std::uint8_t>(text[i]));
    memory().write8(scratch_segment, static_cast<std::uint16_t>(offset + text.size()), 0);
    return offset;
  }

  // The block a program of that name owns (its PSP), from the arena headers.
  std::optional<machine::dos::Mcb> program_block(std::string_view name) {
    std::optional<machine::dos::Mcb> found;
    dos().arena().walk([&](const machine::dos::Mcb& mcb) {
      if (!mcb.free() && mcb.owner == mcb.block() && mcb.name == name) found = mcb;
    });
    return found;
  }

  // Guest memory no process owns: the top of conventional memory, clear of the arena's use in
  // these tests (they leave most of it free).
  static constexpr std::uint16_t scratch_segment = 0x9000;

  ScratchDrive drive_;
  std::unique_ptr<machine::Pc> pc_;
  frontend::HeadlessOutcome last_outcome_ = frontend::HeadlessOutcome::finished;
};

inline bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace dos_test
