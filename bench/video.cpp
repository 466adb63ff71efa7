// The video's costs: a guest filling the 16-colour screen through the planes (every store goes
// through the graphics controller), beside the same fill of the 256-colour screen in plain memory;
// the rendering of one frame in each kind of mode; and guest speed with the window presenting at
// 60 Hz beside the same loop without it (SDL's dummy driver unless a display is there).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "frontend/scan_codes.h"
#include "machine/dos/dos.h"
#include "machine/keyboard_controller.h"
#include "machine/pc.h"

#include "machine/bios/bios.h"
#include "machine/bios/screen_frame.h"
#include "machine/machine.h"
#include "machine/video_card.h"
#ifdef MSN_WINDOW
#include "frontend/window.h"
#endif

namespace {

using platform::FarAddress;
using machine::Machine;
using machine::MachineOptions;
using machine::Registers;

machine::Machine* current_ = nullptr;  // the machine the window of a MASM run shows

constexpr std::uint16_t seg = 0x1000;

MachineOptions interactive_slices() {
  MachineOptions options;
  options.slice_instructions = MachineOptions::interactive_slice_instructions;
  return options;
}

void start(Machine& m, std::vector<std::uint8_t> code) {
  machine::install_bios(m);
  m.memory().write_block({seg, 0x100}, code);
  m.code_changed(FarAddress{seg, 0x100}.linear(), static_cast<std::uint32_t>(code.size()));
  Registers r;
  r.cs = r.ds = r.ss = seg;
  r.es = 0xA000;
  r.eip = 0x100;
  r.esp = 0xFFFE;
  r.eflags = 0x0002;  // interrupts off: nothing but the program runs
  m.set_registers(r);
}

// mov ax,MODE; int 10h; then fills: xor di,di; mov cx,WORDS; rep stosw; inc esi; jmp fill
std::vector<std::uint8_t> fill_program(std::uint8_t mode, std::uint16_t words, bool set_reset) {
  std::vector<std::uint8_t> code = {0xB8, mode, 0x00, 0xCD, 0x10};
  if (set_reset)  // mov dx,3CEh; mov ax,0F01h; out dx,ax; mov ax,0900h; out dx,ax
    code.insert(code.end(), {0xBA, 0xCE, 0x03, 0xB8, 0x01, 0x0F, 0xEF, 0xB8, 0x00, 0x09, 0xEF});
  const auto fill = static_cast<std::int8_t>(code.size());
  code.insert(code.end(), {0x31, 0xFF, 0xB9, static_cast<std::uint8_t>(words), static_cast<std::uint8_t>(words >> 8),
                           0xF3, 0xAB, 0x66, 0x46});
  code.push_back(0xEB);
  code.push_back(static_cast<std::uint8_t>(fill - static_cast<std::int8_t>(code.size() + 1)));
  return code;
}

void fill_screen(benchmark::State& state, std::uint8_t mode, std::uint16_t words, bool set_reset) {
  Machine m(interactive_slices());
  start(m, fill_program(mode, words, set_reset));
  m.run_slice();
  const std::uint32_t before = m.registers().esi;
  for (auto _ : state) m.run_slice();
  const double fills = static_cast<double>(m.registers().esi - before);
  state.counters["fills/s"] = benchmark::Counter(fills, benchmark::Counter::kIsRate);
  state.counters["bytes/s"] = benchmark::Counter(fills * words * 2, benchmark::Counter::kIsRate);
}

// Mode 12h: 38,400 bytes a plane, all four written by set/reset on each store.
void BM_PlanarFill12h(benchmark::State& s) { fill_screen(s, 0x12, 19200, true); }
// Mode 10h, the EGA's 640x350: 28,000 bytes.
void BM_PlanarFill10h(benchmark::State& s) { fill_screen(s, 0x10, 14000, true); }
// Mode 13h: 64,000 bytes of plain memory.
void BM_PlainFill13h(benchmark::State& s) { fill_screen(s, 0x13, 32000, false); }

void BM_RenderFrame(benchmark::State& state) {
  Machine m;
  start(m, {0xB8, static_cast<std::uint8_t>(state.range(0)), 0x00, 0xCD, 0x10, 0xEB, 0xFE});
  m.run_slice();
  machine::bios::Frame frame;
  for (auto _ : state) {
    machine::bios::render_frame(m.memory(), m.video(), {}, frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}

// l: inc eax; loop l; jmp l, after setting the mode the picture is drawn in.
std::vector<std::uint8_t> loop_in_mode(std::uint8_t mode) {
  return {0xB8, mode, 0x00, 0xCD, 0x10, 0x66, 0x40, 0xE2, 0xFC, 0xEB, 0xFA};
}

void BM_GuestLoopAlone(benchmark::State& state) {
  Machine m(interactive_slices());
  start(m, loop_in_mode(static_cast<std::uint8_t>(state.range(0))));
  m.run_slice();
  const std::uint32_t before = m.registers().eax;
  for (auto _ : state) m.run_slice();
  state.counters["guest_instr/s"] =
      benchmark::Counter(2.0 * (m.registers().eax - before), benchmark::Counter::kIsRate);
}

#ifdef MSN_WINDOW
void BM_GuestLoopInWindow(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
    setenv("SDL_VIDEODRIVER", "dummy", 0);
  Machine m(interactive_slices());
  start(m, loop_in_mode(static_cast<std::uint8_t>(state.range(0))));
  frontend::MachineWindow window(m, ".", {});
  if (!window.error().empty()) {
    state.SkipWithError(window.error().c_str());
    return;
  }
  window.step();
  const std::uint32_t before = m.registers().eax;
  for (auto _ : state) window.step();
  state.counters["guest_instr/s"] =
      benchmark::Counter(2.0 * (m.registers().eax - before), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GuestLoopInWindow)->Arg(0x03)->Arg(0x12)->Arg(0x13)->MinTime(2.0);
#endif

// MASM 5.10 of the corpus assembling a source of a few thousand lines at the prompt, alone and
// with the window presenting meanwhile: the whole run's time is what the window costs the guest.
int bench_source_lines = std::getenv("MSN_BENCH_MASM_LINES") ? std::atoi(std::getenv("MSN_BENCH_MASM_LINES")) : 2000;

class MasmRun {
 public:
  MasmRun() {
    drive_ = std::filesystem::temp_directory_path() / ("msn-bench-video-" + std::to_string(::getpid()));
    std::filesystem::create_directories(drive_);
    std::filesystem::copy_file(MSN_CORPUS_DIR "/msdos/v4.0_src_TOOLS_MASM.EXE", drive_ / "MASM.EXE",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream source(drive_ / "BIG.ASM");
    source << "CODE SEGMENT\r\nASSUME CS:CODE, DS:CODE\r\nSTART:\r\n";
    for (int i = 0; i < bench_source_lines; ++i)
      source << "L" << i << ": MOV AX, " << i << "\r\n ADD BX, [SI+" << i % 100 << "]\r\n JNZ L" << (i > 0 ? i - 1 : 0) << "\r\n";
    source << "CODE ENDS\r\nEND START\r\n";
  }
  ~MasmRun() {
    std::error_code ignored;
    std::filesystem::remove_all(drive_, ignored);
  }
  // Boots, types the command, and steps until MASM has written its object file and ended; the
  // seconds MASM ran, from its start to its end (0 when it did not finish).
  template <typename Step>
  double run(Step step) {
    std::filesystem::remove(drive_ / "BIG.OBJ");
    machine::PcOptions options;
    options.drive_folder = drive_;
    // As the interactive run has it: machine time paced to wall time.
    options.machine = interactive_slices();
    options.machine.deterministic = false;
    pc_ = machine::boot_pc(options);
    for (int i = 0; i < 200; ++i) pc_->machine().run_slice();
    std::vector<std::uint8_t> codes;
    for (const char c : std::string("masm big;\r")) {
      if (c == '\r') frontend::append_make(codes, frontend::keys::enter), frontend::append_break(codes, frontend::keys::enter);
      else frontend::append_typed(codes, *frontend::key_for_char(c));
    }
    for (const std::uint8_t code : codes) pc_->machine().keyboard().enqueue(code);
    // MASM runs while another process than the prompt is current.
    const std::uint16_t prompt = pc_->dos().current_psp();
    bool started = false;
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < 2'000'000; ++i) {
      if (!step(pc_->machine())) return 0;
      const bool other = pc_->dos().current_psp() != prompt;
      if (started && !other) {
        if (!std::filesystem::exists(drive_ / "BIG.OBJ")) return 0;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      }
      if (!started && other) start = std::chrono::steady_clock::now();
      started = started || other;
    }
    if (std::getenv("MSN_BENCH_SHOW")) {
      const auto& mem = pc_->machine().memory();
      for (int row = 0; row < 25; ++row) {
        std::string line;
        for (int col = 0; col < 80; ++col) line.push_back(static_cast<char>(mem.read8(static_cast<std::uint32_t>(0xB8000 + (row * 80 + col) * 2))));
        std::fprintf(stderr, "%s\n", line.c_str());
      }
    }
    return 0;
  }
  machine::Machine& machine() { return pc_->machine(); }

 private:
  std::filesystem::path drive_;
  std::unique_ptr<machine::Pc> pc_;
};

void BM_MasmAlone(benchmark::State& state) {
  if (!std::filesystem::exists(MSN_CORPUS_DIR "/msdos/v4.0_src_TOOLS_MASM.EXE")) {
    state.SkipWithError("no corpus");
    return;
  }
  MasmRun masm;
  for (auto _ : state) {
    const double seconds = masm.run([](machine::Machine& m) { return m.run_slice() == machine::MachineState::running; });
    if (seconds == 0) state.SkipWithError("MASM did not finish");
    state.SetIterationTime(seconds);
  }
}

#ifdef MSN_WINDOW
void BM_MasmInWindow(benchmark::State& state) {
  if (!std::filesystem::exists(MSN_CORPUS_DIR "/msdos/v4.0_src_TOOLS_MASM.EXE")) {
    state.SkipWithError("no corpus");
    return;
  }
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
    setenv("SDL_VIDEODRIVER", "dummy", 0);
  MasmRun masm;
  std::unique_ptr<frontend::MachineWindow> window;
  for (auto _ : state) {
    const double seconds = masm.run([&](machine::Machine& m) {
      if (!window || &m != current_) {
        window = std::make_unique<frontend::MachineWindow>(m, ".", machine::InterruptedProgramQuery{});
        current_ = &m;
      }
      return !window->step().has_value();
    });
    window.reset();
    current_ = nullptr;
    if (seconds == 0) state.SkipWithError("MASM did not finish");
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_MasmInWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
#endif
BENCHMARK(BM_MasmAlone)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

BENCHMARK(BM_PlanarFill12h);
BENCHMARK(BM_PlanarFill10h);
BENCHMARK(BM_PlainFill13h);
BENCHMARK(BM_RenderFrame)->Arg(0x03)->Arg(0x04)->Arg(0x12)->Arg(0x13);
BENCHMARK(BM_GuestLoopAlone)->Arg(0x03)->Arg(0x12)->Arg(0x13)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
