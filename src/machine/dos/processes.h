#pragma once
// Processes: exec (a child gets a PSP, an environment and its memory, and the parent's DOS call
// returns when the child ends), terminate (the parent resumes, the child's memory and files go,
// its vectors 22h-24h come back), and stay resident (the memory stays).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos/dos.h"
#include "machine/dos/program_image.h"

namespace machine::dos {

// How a process ended, as 4Dh reports it in AH.
enum class Termination : std::uint8_t {
  normal = 0,
  ctrl_break = 1,
  critical_error = 2,
  resident = 3,
};

enum class ExecMode : std::uint8_t {
  run,        // 4B00h: start the child now
  load_only,  // 4B01h: set it up and hand its start registers to the caller
};

struct ExecRequest {
  std::string full_name;                 // "C:\DIR\PROG.EXE", after the environment strings
  std::span<const std::uint8_t> file;    // the program file's bytes
  std::uint16_t environment = 0;         // segment of the strings to pass; 0: the parent's own
  platform::FarAddress tail{};                     // length byte, text, CR
  platform::FarAddress fcb1{};
  platform::FarAddress fcb2{};
};

class Processes {
 public:
  // The fewest paragraphs stay resident keeps: DOS never cuts a PSP shorter than this.
  static constexpr std::uint16_t min_resident_paragraphs = 6;

  explicit Processes(Dos& dos) : dos_(dos) {}

  // Vectors 22h-24h for programs that never set their own: 23h (Ctrl+C) ends the program, 24h
  // (critical error) answers "fail".
  void install_default_handlers();

  // A process that no exec started (the command prompt, which is host code): a PSP that is its
  // own parent, a block of `paragraphs` (PSP included) and an environment block of
  // `environment_paragraphs` holding `strings` ("NAME=value" each). Gives the PSP segment.
  std::optional<std::uint16_t> create_root(std::uint16_t paragraphs, std::uint16_t environment_paragraphs,
                                           const std::vector<std::string>& strings, std::string_view name);

  // 4Bh 00h/01h on the trap registers of the caller (SS:SP at its iret frame). For `run`, on
  // success the registers lead into the child and the result is no_return. For `load_only` the
  // child's SS:SP and CS:IP go to the parameter block at `param_block` + 0Eh.
  Result exec(Registers& regs, const ExecRequest& request, ExecMode mode, platform::FarAddress param_block);
  // 4Bh 03h: loads a program image at `segment`, relocated by `relocation`, with no PSP.
  Result load_overlay(std::span<const std::uint8_t> file, std::uint16_t segment, std::uint16_t relocation);

  // Ends the current process: back into its parent. `keep_paragraphs` for `resident`.
  Result terminate(Registers& regs, std::uint8_t code, Termination how, std::uint16_t keep_paragraphs);

  // 26h: a copy of the current PSP at `segment`, for a loader that places a program itself.
  void copy_psp(std::uint16_t segment);

 private:
  struct Reservation {
    std::uint16_t segment = 0;              // the program's block, its PSP
    std::uint16_t paragraphs = 0;
    std::optional<std::uint16_t> spacer;    // see place_above_first_64k
  };
  struct ExecFrame {
    std::uint16_t child = 0;
    Registers parent;        // at the parent's exec call: SS:SP at its iret frame
    platform::FarAddress parent_dta{};
  };

  std::optional<Reservation> reserve(const ProgramImage& image, DosError& error);
  void fill_psp(std::uint16_t child, std::uint16_t size, std::uint16_t environment, const ExecRequest& request,
                platform::FarAddress back);
  // The module in the child's block; the registers it starts with.
  Registers load(const ProgramImage& image, std::uint16_t child, std::uint16_t size);
  // A block of DOS's in front of a packed program that would land in the first 64 KiB, so its
  // block starts above; it belongs to the program and goes when it ends. Nothing when there is
  // no room for that.
  std::optional<std::uint16_t> place_above_first_64k(std::uint16_t paragraphs, std::uint16_t need);
  std::optional<std::uint16_t> build_environment(std::uint16_t source, std::string_view full_name,
                                                 DosError& error);
  // Copies the module to `load_segment`:`offset` and adds `relocation` to each fix-up.
  void load_module(const ProgramImage& image, std::uint16_t load_segment, std::uint16_t offset,
                   std::uint16_t relocation);

  Dos& dos_;
  std::vector<ExecFrame> frames_;
};

// The registers at a trap continue into `target` through the stub's iret: the frame goes on the
// target's stack, and only SS:SP and the other registers change, so the trap returns there.
void continue_at(platform::Memory& memory, Registers& trap, const Registers& target);

}  // namespace machine::dos
