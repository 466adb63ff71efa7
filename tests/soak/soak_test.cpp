// A long headless session under a random (seeded) key stream: MEMSNAT resident with a trigger on
// DEMO's own DOS call, then turn by turn DEMO taking keys, waits, the hotkey and random pop-up
// sessions, and the corpus's assembler building a file while the hotkey comes in. Over the whole
// run nothing hangs (every key is answered within a bound of machine time), the CPU engine keeps
// running, each pop-up closes with the swap file gone and, opened by the hotkey, gives DEMO back
// as it was; every assembly gives the same object file; the process's resident memory stays
// bounded; no file appears on the drive but those whose names were typed.
//
// Not part of the usual run: it waits for MSN_SOAK_MINUTES (minutes of machine time, say 30);
// MSN_SOAK_SEED picks the key stream (default 1). From the build folder:
//   MSN_SOAK_MINUTES=30 tests/test_soak    (or ctest -R Soak with the variable set)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "../support/key_runs.h"
#include "../support/pc_test.h"
#include "../support/popup_keys.h"
#include "console/swap_file.h"
#include "machine/clock.h"
#include "resident/resident_records.h"
#include "tool_host/tool_traps.h"

namespace {

namespace fs = std::filesystem;

const fs::path masm = fs::path(MSN_CORPUS_DIR) / "msdos" / "v4.0_src_TOOLS_MASM.EXE";

// Form keys: a trigger on int 21h AX=2C00h BX=1234h, the call DEMO makes for every key it reads.
constexpr std::string_view demo_trigger =
    "{Enter}2C00{Enter}P{Enter}1234{Enter}PPPPPP{Enter}0{Enter}P{Enter}0{Enter}"
    "P{Enter}21{Enter}P{Enter}";
constexpr std::string_view demo_keys = "abcxyz019{Up}{Down}{Left}{Right}";
constexpr int key_slices = 30000;  // 30 s of machine time: longer is a hang
constexpr std::size_t resident_limit_kib = 64 * 1024;

// Enough code that an assembly takes a while, so that the hotkey meets it in the middle.
constexpr std::string_view source =
    "        .MODEL SMALL\r\n"
    "        .STACK 100h\r\n"
    "        .DATA\r\n"
    "msg     DB 'soak', 13, 10, '$'\r\n"
    "table   DW 1, 2, 3, 4, 5, 6, 7, 8\r\n"
    "        .CODE\r\n"
    "start:  mov ax, @data\r\n"
    "        mov ds, ax\r\n"
    "        mov cx, 8\r\n"
    "        xor bx, bx\r\n"
    "again:  add ax, table[bx]\r\n"
    "        add bx, 2\r\n"
    "        loop again\r\n"
    "        REPT 400\r\n"
    "        add ax, bx\r\n"
    "        ENDM\r\n"
    "        mov dx, OFFSET msg\r\n"
    "        mov ah, 9\r\n"
    "        int 21h\r\n"
    "        mov ax, 4C00h\r\n"
    "        int 21h\r\n"
    "        END start\r\n";

std::size_t resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
  return 0;
}

class Soak : public test_support::PcTest {
 protected:
  void SetUp() override {
    const char* minutes = std::getenv("MSN_SOAK_MINUTES");
    if (minutes == nullptr) GTEST_SKIP() << "a long run: set MSN_SOAK_MINUTES (machine time) to run it";
    if (!fs::exists(masm)) GTEST_SKIP() << "the corpus is not at " << masm;
    machine_minutes_ = std::strtoull(minutes, nullptr, 10);
    const char* seed = std::getenv("MSN_SOAK_SEED");
    random_.seed(seed != nullptr ? std::strtoul(seed, nullptr, 10) : 1);
    fs::copy_file(masm, drive_.path() / "MASM.EXE");
    drive_.write("SRC.ASM", source);
    boot();
    tool_host::serve_tool_traps(machine());
  }

  std::uint64_t machine_ms() { return machine().clock().now_ns() / 1'000'000; }
  int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }

  // Types keys and waits until they are read and the machine waits again; a hang fails the run.
  void answer(std::string_view keys) {
    session_keys_ += keys;
    ASSERT_TRUE(test_support::answer(machine(), keys, key_slices))
        << "no answer to " << keys << " within 30 s of machine time\n" << frontend::screen_dump(memory());
    ASSERT_EQ(machine().state(), machine::MachineState::running) << machine().last_error();
  }
  // Runs until the prompt has its own process back and waits for a line.
  void back_at_prompt() {
    ASSERT_TRUE(test_support::run_slices(machine(), "", key_slices, [&](bool) {
      return dos().current_psp() == pc_->shell().psp() && machine().idle();
    })) << "after " << session_keys_ << "\n" << frontend::screen_dump(memory());
  }

  // The copy loaded last, resident while it holds the keyboard vector. After an uninstall its
  // pop-up stays open until it is left; then its block is DOS's again and the copy is forgotten.
  bool resident() { return copy_ != 0 && machine().vector(9) == resident::ResidentImage(memory(), copy_).hotkey_handler(); }
  bool popup_open() {
    if (copy_ == 0) return false;
    if (resident::ResidentImage(memory(), copy_).resident_state().popup_open() != 0) return true;
    if (!resident()) copy_ = 0;
    return false;
  }
  void load_tool() {
    answer("memsnat{Enter}{Wait 100}" + std::string(demo_trigger) + "{Wait 100}");
    copy_ = machine().vector(9).segment;
    ASSERT_TRUE(resident::ResidentImage(memory(), copy_).is_memsnat()) << frontend::screen_dump(memory());
  }

  void popup_key(std::string_view key) {
    typed_.press(key);
    answer(key);
  }
  // Random keys until the pop-up closes or the keys run out, then rounds of Enter and Esc.
  void popup_session() {
    session_keys_.clear();
    const int keys = 1 + pick(40);
    for (int i = 0; i < keys && popup_open(); ++i) {
      const std::string_view key = test_support::popup_keys[static_cast<std::size_t>(pick(static_cast<int>(test_support::popup_keys.size())))];
      popup_key(key);
    }
    for (int round = 0; round < test_support::popup_closing_rounds && popup_open(); ++round)
      for (const std::string_view key : test_support::popup_closing_round)
        if (popup_open()) popup_key(key);
    ASSERT_FALSE(popup_open()) << frontend::screen_dump(memory());
    ASSERT_FALSE(drive_.exists(std::string(console::swap_file_name)));
    ++popups_;
  }

  struct Picture {
    machine::Registers registers;
    std::vector<std::uint8_t> page = std::vector<std::uint8_t>(4000);
  };
  Picture picture() {
    Picture p{machine().registers()};
    memory().read_block({0xB800, 0}, p.page);
    return p;
  }

  void demo_turns() {
    answer("demo{Enter}{Wait 200}");
    for (int turn = 0; turn < 40; ++turn) {
      switch (pick(3)) {
        case 0:  // a key DEMO reads: its DOS call is the trigger
          answer(demo_keys.substr(static_cast<std::size_t>(pick(9)), 1));
          if (popup_open()) popup_session();
          break;
        case 1: {
          const Picture before = picture();
          answer("{Hotkey}");
          if (!popup_open()) break;  // uninstalled by an earlier session
          popup_session();
          const Picture after = picture();
          ASSERT_EQ(after.page, before.page) << "DEMO's screen after the pop-up's keys " << session_keys_;
          ASSERT_EQ(after.registers.eip, before.registers.eip);
          ASSERT_EQ(after.registers.cs, before.registers.cs);
          ASSERT_EQ(after.registers.esp, before.registers.esp);
          ASSERT_EQ(after.registers.eflags, before.registers.eflags);
          ASSERT_EQ(after.registers.eax, before.registers.eax);
          break;
        }
        default:
          answer("{Wait " + std::to_string(1 + pick(5000)) + "}");
      }
      if (HasFatalFailure()) return;
    }
    answer("{Esc}");
    if (popup_open()) popup_session();  // DEMO's call for the Esc met the trigger first
    if (HasFatalFailure()) return;
    back_at_prompt();
  }

  void assembly(const std::string& reference) {
    answer("masm src;{Enter}");
    for (int i = 0; i < 3 && dos().current_psp() != pc_->shell().psp(); ++i) {
      answer("{Wait " + std::to_string(pick(300)) + "}{Hotkey}");
      if (popup_open()) popup_session();  // refused while the assembler is inside DOS
      if (HasFatalFailure()) return;
    }
    back_at_prompt();
    ASSERT_EQ(drive_.read("SRC.OBJ"), reference) << frontend::screen_dump(memory());
    fs::remove(drive_.path() / "SRC.OBJ");
    ++assemblies_;
  }

  std::uint16_t copy_ = 0;
  std::uint64_t machine_minutes_ = 0;
  std::mt19937 random_;
  test_support::TypedNames typed_;
  std::string session_keys_;  // since the last pop-up opened, for the message of a failure
  int popups_ = 0;
  int assemblies_ = 0;
};

TEST_F(Soak, DemoAndTheAssemblerUnderRandomKeysWithTheToolResident) {
  answer("masm src;{Enter}");
  back_at_prompt();
  const std::string reference = drive_.read("SRC.OBJ");
  ASSERT_GT(reference.size(), 0u) << frontend::screen_dump(memory());
  fs::remove(drive_.path() / "SRC.OBJ");
  const std::set<std::string> before{"MASM.EXE", "SRC.ASM"};

  std::size_t peak_kib = 0;
  int rounds = 0;
  while (machine_ms() < machine_minutes_ * 60'000) {
    if (!resident()) load_tool();
    if (HasFatalFailure()) return;
    if (pick(4) == 0) {
      assembly(reference);
    } else {
      demo_turns();
    }
    if (HasFatalFailure()) return;
    peak_kib = std::max(peak_kib, resident_kib());
    ++rounds;
  }
  std::printf("%llu s of machine time, %d rounds, %d pop-ups, %d assemblies, resident peak %zu KiB\n",
              static_cast<unsigned long long>(machine_ms() / 1000), rounds, popups_, assemblies_, peak_kib);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LE(peak_kib, resident_limit_kib);
#endif
  std::string left;
  for (const auto& entry : fs::directory_iterator(drive_.path())) {
    const std::string name = entry.path().filename().string();
    left += " " + name;
    if (before.contains(name)) continue;
    EXPECT_TRUE(typed_.named(name)) << name << " appeared on the drive";
  }
  std::printf("on the drive at the end:%s\n", left.c_str());
}

}  // namespace
