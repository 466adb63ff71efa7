// The pop-up under random keys: MEMSNAT resident, DEMO waiting for a key, then the hotkey and a
// key sequence from the input, one key at a time. Every key is answered within a bound of
// machine time; whenever the pop-up closes, DEMO is back as it was (its registers and flags in
// its keyboard wait, its screen and cursor) and the swap file is gone; no file appears on the
// drive but those whose names were typed. Keys left when the pop-up has closed open it again
// first; an uninstall ends the input. At the end Enter and Esc close whatever is open.
//
// Input: one key a byte, from popup_keys (the byte modulo its size).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/swap_file.h"
#include "frontend/screen_text.h"
#include "fuzz_check.h"
#include "fuzz_machine.h"
#include "machine/dos/dos.h"
#include "machine/pc.h"
#include "machine/shell/shell.h"
#include "popup_keys.h"
#include "resident/resident_records.h"
#include "tool_host/tool_traps.h"

namespace {

using test_support::popup_keys;
using test_support::upper_case;

// Machine time a key may take to be answered (a rip of a whole segment writes for a while).
constexpr int key_slices = 30000;

fuzz::ScratchDrive& scratch() {
  static fuzz::ScratchDrive made("popup");
  return made;
}

struct DemoState {
  machine::Registers registers;
  std::vector<std::uint8_t> page;
  std::uint16_t cursor = 0;
  bool operator==(const DemoState& o) const {
    const machine::Registers& a = registers;
    const machine::Registers& b = o.registers;
    return a.eax == b.eax && a.ebx == b.ebx && a.ecx == b.ecx && a.edx == b.edx && a.esi == b.esi &&
           a.edi == b.edi && a.ebp == b.ebp && a.esp == b.esp && a.eip == b.eip && a.eflags == b.eflags &&
           a.cs == b.cs && a.ds == b.ds && a.es == b.es && a.ss == b.ss && page == o.page && cursor == o.cursor;
  }
};

class Session {
 public:
  Session() : drive_(scratch()) {
    drive_.reset();
    pc_ = machine::boot_pc({.drive_folder = drive_.drive()});
    tool_host::serve_tool_traps(pc_->machine());
    fuzz::require(answer("memsnat{Enter}{Wait 100}PPPPPPPPPP{Enter}{Wait 100}demo{Enter}{Wait 200}"),
                  "MEMSNAT loads and DEMO starts");
    copy_ = machine().vector(9).segment;
    fuzz::require(resident::ResidentImage(memory(), copy_).is_memsnat(), "MEMSNAT holds the keyboard vector");
    demo_ = demo_state();
    for (const auto& entry : fuzz::fs::directory_iterator(drive_.drive())) before_.insert(entry.path().filename().string());
  }

  // Types one key of the input; false once the tool is gone (uninstalled).
  bool press(std::string_view key) {
    if (!open()) {
      fuzz::require(answer("{Hotkey}"), "the hotkey is answered in time");
      if (!open()) {
        fuzz::require(machine().vector(9) != hotkey_handler(), "the hotkey over DEMO opens the pop-up");
        return false;
      }
    }
    typed_.press(key);
    fuzz::require(answer(key), "the pop-up answers every key within its bound of machine time");
    if (std::getenv("MSN_FUZZ_TRACE") != nullptr)
      std::fprintf(stderr, "after %.*s:\n%s", static_cast<int>(key.size()), key.data(), frontend::screen_dump(memory()).c_str());
    if (!open()) check_back_in_demo();
    return true;
  }

  void close() {
    for (int round = 0; round < test_support::popup_closing_rounds && open(); ++round)
      for (const std::string_view key : test_support::popup_closing_round) {
        if (!open()) break;
        typed_.press(key);
        fuzz::require(answer(key), "the pop-up answers every key within its bound of machine time");
      }
    if (open()) std::fprintf(stderr, "%s", frontend::screen_dump(memory()).c_str());
    fuzz::require(!open(), "Enter and Esc always close the pop-up");
    check_back_in_demo();
  }

 private:
  machine::Machine& machine() { return pc_->machine(); }
  platform::Memory& memory() { return pc_->machine().memory(); }
  platform::FarAddress hotkey_handler() { return resident::ResidentImage(memory(), copy_).hotkey_handler(); }
  bool open() { return resident::ResidentImage(memory(), copy_).resident_state().popup_open() != 0; }

  bool answer(std::string_view script) { return fuzz::answer(machine(), script, key_slices); }

  DemoState demo_state() {
    DemoState s{machine().registers(), std::vector<std::uint8_t>(4000), memory().read16(0x40, 0x50)};
    memory().read_block({0xB800, 0}, s.page);
    return s;
  }

  void check_back_in_demo() {
    fuzz::require(machine().state() == machine::MachineState::running, "the machine runs on");
    fuzz::require(demo_state() == demo_, "DEMO's registers, flags, screen and cursor are as they were");
    for (const auto& entry : fuzz::fs::directory_iterator(drive_.drive())) {
      const std::string name = entry.path().filename().string();
      if (before_.contains(name)) continue;
      fuzz::require(upper_case(name) != upper_case(console::swap_file_name), "the swap file is gone once the pop-up closes");
      if (!typed_.named(name)) std::fprintf(stderr, "fuzz: %s appeared on the drive\n", name.c_str());
      fuzz::require(typed_.named(name), "no file appears but those whose names were typed");
    }
    fuzz::require(drive_.outside_untouched(), "no host file outside the drive folder changes");
  }

  fuzz::ScratchDrive& drive_;
  std::unique_ptr<machine::Pc> pc_;
  std::uint16_t copy_ = 0;
  DemoState demo_;
  std::set<std::string> before_;
  test_support::TypedNames typed_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 512) return -1;
  Session session;
  for (std::size_t i = 0; i < size; ++i)
    if (!session.press(popup_keys[data[i] % popup_keys.size()])) return 0;
  session.close();
  return 0;
}
