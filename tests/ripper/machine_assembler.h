#pragma once
// The corpus' MASM 5.10, LINK and EXE2BIN running in the machine: a rip file goes in, MASM's
// messages, its listing and the binary come out.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "frontend/headless.h"
#include "machine/pc.h"

namespace rip_test {

inline const std::filesystem::path& msdos_corpus() {
  static const std::filesystem::path dir = std::filesystem::path(MSN_CORPUS_DIR) / "msdos";
  return dir;
}

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Assembly {
  std::string masm_output;
  // The listing is made 132 columns wide so no source line of a rip wraps; the line that says
  // so stands before the file's first line.
  std::string listing;
  std::vector<std::uint8_t> code;  // empty when MASM, LINK or EXE2BIN made none
  std::string tools_output;        // what LINK and EXE2BIN said
  bool clean() const {
    return masm_output.find(" 0 Warning Errors") != std::string::npos &&
           masm_output.find(" 0 Severe  Errors") != std::string::npos && !code.empty();
  }
};

// The line put in front of the file, which shifts MASM's line numbers by one.
inline constexpr std::string_view listing_width_line = "\tPAGE\t255,132\r\n";

// One machine for every assembly of a test program: the tools on a drive of their own, run
// from the prompt with their output in files.
class MachineAssembler {
 public:
  // The shared assembler, or nothing (with the reason in `why`) when the corpus is absent or
  // the tools do not run to their end in the machine.
  static MachineAssembler* shared(std::string& why) {
    static std::unique_ptr<MachineAssembler> assembler;
    static std::string reason;
    static bool tried = false;
    if (!tried) {
      tried = true;
      if (!std::filesystem::is_directory(msdos_corpus())) {
        reason = "the corpus is not at " + msdos_corpus().string();
      } else {
        auto a = std::make_unique<MachineAssembler>();
        // A probe of a few lines: the tools take well under this in a machine that runs them.
        const Assembly probe = a->assemble("CSEG\tSEGMENT PUBLIC 'CODE'\r\n\tASSUME CS:CSEG\r\n"
                                           "START_OF_RIP:\r\n               ret\r\nCSEG\tENDS\r\nEND",
                                           std::chrono::seconds(30));
        if (probe.code == std::vector<std::uint8_t>{0xC3})
          assembler = std::move(a);
        else
          reason = "MASM, LINK and EXE2BIN do not yet make a binary in the machine (MASM said: " +
                   probe.masm_output + ")";
      }
    }
    why = reason;
    return assembler.get();
  }

  MachineAssembler() {
    namespace fs = std::filesystem;
    drive_ = fs::temp_directory_path() / ("msn-masm-" + std::to_string(::getpid()));
    fs::create_directories(drive_);
    for (const char* tool : {"MASM", "LINK", "EXE2BIN"})
      fs::copy_file(msdos_corpus() / (std::string("v4.0_src_TOOLS_") + tool + ".EXE"),
                    drive_ / (std::string(tool) + ".EXE"), fs::copy_options::overwrite_existing);
    machine::PcOptions options;
    options.drive_folder = drive_;
    pc_ = machine::boot_pc(options);
  }
  ~MachineAssembler() {
    pc_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(drive_, ignored);
  }
  MachineAssembler(const MachineAssembler&) = delete;
  MachineAssembler& operator=(const MachineAssembler&) = delete;

  Assembly assemble(const std::string& file, std::chrono::seconds limit = std::chrono::seconds(600)) {
    for (const char* name : {"RIP.OBJ", "RIP.EXE", "RIP.BIN", "RIP.LST", "MASM.OUT", "LINK.OUT", "E2B.OUT"})
      std::filesystem::remove(drive_ / name);
    std::ofstream(drive_ / "RIP.ASM", std::ios::binary) << listing_width_line << file;
    frontend::HeadlessRun run(pc_->machine());
    // LINK warns that there is no stack segment; the binary has none to need.
    run.run("MASM RIP.ASM,RIP.OBJ,RIP.LST; > MASM.OUT{Enter}LINK RIP.OBJ,RIP.EXE; > LINK.OUT{Enter}"
            "EXE2BIN RIP.EXE RIP.BIN > E2B.OUT{Enter}",
            limit);
    Assembly r;
    r.masm_output = read_text(drive_ / "MASM.OUT");
    r.listing = read_text(drive_ / "RIP.LST");
    r.tools_output = read_text(drive_ / "LINK.OUT") + read_text(drive_ / "E2B.OUT");
    const std::string code = read_text(drive_ / "RIP.BIN");
    r.code.assign(code.begin(), code.end());
    return r;
  }

 private:
  std::filesystem::path drive_;
  std::unique_ptr<machine::Pc> pc_;
};

}  // namespace rip_test
