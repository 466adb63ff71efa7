#pragma once
// DOS in C++: int 20h, 21h, 27h, 28h behind ROM stubs. One small handler per function, grouped in
// files by topic (process, memory, files, console, ...), found through one dispatch table; one
// wrapper sets CF and AX from a handler's result.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos/arena.h"
#include "machine/dos/dos_error.h"
#include "machine/machine.h"

namespace machine::dos {

class Dos;
class Drive;          // drive C: on a host folder (drive.h)
class FileTable;      // the open files of all processes (file_table.h)
class Processes;      // exec and terminate (processes.h)
class ConsoleDevice;  // the keyboard and screen as DOS's console device (console_io.h)

// What a handler tells the wrapper.
enum class Outcome : std::uint8_t {
  done,       // CF clear
  failed,     // CF set, AX = the error code
  wait,       // run again once an interrupt has come (a keyboard wait); the InDOS flag stays set
  no_return,  // the handler changed the CPU to another context (exec, terminate)
  flags_kept, // the handler answered through the caller's flags itself (06h's ZF): leave them
  break_key,  // Ctrl+C came: int 23h runs in the caller's context, then the call starts again
};
struct Result {
  Outcome outcome = Outcome::done;
  DosError error = DosError::none;
  static Result ok() { return {}; }
  static Result fail(DosError e) { return {Outcome::failed, e}; }
  static Result wait() { return {Outcome::wait}; }
  static Result no_return() { return {Outcome::no_return}; }
  static Result flags_kept() { return {Outcome::flags_kept}; }
  static Result break_key() { return {Outcome::break_key}; }
};

// A function of int 21h: works on the caller's registers (at the trap: SS:SP at the iret frame).
using Function = Result (*)(Dos& dos, Registers& regs);
using FunctionTable = std::array<Function, 256>;

// Each topic file fills its entries of the table.
void add_process_functions(FunctionTable& table);
void add_memory_functions(FunctionTable& table);
void add_file_functions(FunctionTable& table);
void add_directory_functions(FunctionTable& table);
void add_fcb_functions(FunctionTable& table);
void add_console_functions(FunctionTable& table);
void add_system_functions(FunctionTable& table);

struct DosOptions {
  std::filesystem::path drive_folder;  // drive C:
};

// The last error, as 59h reports it.
struct ExtendedError {
  DosError code = DosError::none;
  std::uint8_t error_class = 0;
  std::uint8_t action = 0;
  std::uint8_t locus = 0;
};

class Dos {
 public:
  // The version 30h reports: 3.30 is what the DOS 2.0 utilities and the DOS 4.0 build tools
  // all accept (they ask for at least 2.0; none needs a later call).
  static constexpr std::uint8_t version_major = 3;
  static constexpr std::uint8_t version_minor = 30;

  Dos(Machine& machine, DosOptions options);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  Machine& machine() { return machine_; }
  platform::Memory& memory() { return machine_.memory(); }
  Drive& drive() { return *drive_; }
  FileTable& files() { return *files_; }
  Arena& arena() { return arena_; }
  Processes& processes() { return *processes_; }
  ConsoleDevice& console() { return *console_; }

  std::uint16_t current_psp() const { return current_psp_; }
  void set_current_psp(std::uint16_t psp) { current_psp_ = psp; }
  platform::FarAddress indos_flag_address() const;
  std::uint8_t indos_flag() const;
  platform::FarAddress dta() const { return dta_; }
  void set_dta(platform::FarAddress dta) { dta_ = dta; }

  // 4Dh: the exit code of the last child (AL) and how it ended (AH: 0 normal, 3 resident).
  std::uint16_t exit_status() const { return exit_status_; }
  void set_exit_status(std::uint16_t status) { exit_status_ = status; }
  std::uint8_t last_exit_code() const { return static_cast<std::uint8_t>(exit_status_); }

  const ExtendedError& extended_error() const { return extended_error_; }
  // A far RETF in the ROM: the case-map routine 38h hands out.
  platform::FarAddress case_map_routine() const { return case_map_; }
  bool break_checking() const { return break_checking_; }
  void set_break_checking(bool on) { break_checking_ = on; }

  // The image of a built-in program, by name without extension ("MEMSNAT"), any case: the programs
  // assembled into the machine, which exec finds by name when the drive has no such file.
  std::optional<std::span<const std::uint8_t>> builtin_program(std::string_view name) const;

  // Runs one int 21h function on the registers of a trap (what the stub's service does).
  TrapResult call(Registers& regs);
  // True while a function runs again after a wait: it goes on with what it kept, rather than
  // starting afresh (0Ch flushes the keyboard only the first time, 0Ah keeps its line).
  bool resuming_call() const { return resuming_; }

  // The caller's flags word: on the caller's stack above the IP and CS of its INT.
  static void set_caller_flag(platform::Memory& memory, const Registers& regs, std::uint16_t mask, bool on);

 private:
  TrapResult run_function(Registers& regs, Function function);
  void enter_call();
  void leave_call();
  bool resume_waiting(const Registers& regs);
  void install_services();
  void run_break_handler(Registers& regs);
  void after_break_handler(Registers& regs);

  Machine& machine_;
  DosOptions options_;
  std::map<std::string, std::span<const std::uint8_t>, std::less<>> builtin_programs_;
  Arena arena_;
  std::unique_ptr<Drive> drive_;
  std::unique_ptr<FileTable> files_;
  std::unique_ptr<Processes> processes_;
  std::unique_ptr<ConsoleDevice> console_;
  FunctionTable functions_{};
  std::uint16_t current_psp_ = 0;
  platform::FarAddress dta_{};
  platform::FarAddress case_map_{};
  std::uint16_t exit_status_ = 0;
  ExtendedError extended_error_{};
  bool break_checking_ = false;
  // Calls that wait for a key, by the linear address of their iret frame: when the trap runs
  // again it is the same call going on, not a new one.
  std::vector<std::uint32_t> waiting_calls_;
  // Calls whose int 23h runs, by the linear address of their iret frame: the stack tells on its
  // return whether the handler ended with IRET or with RETF.
  std::vector<std::uint32_t> breaking_calls_;
  platform::FarAddress dos_entry_{};
  platform::FarAddress break_entry_{};
  int calls_running_ = 0;
  bool resuming_ = false;
};

}  // namespace machine::dos
