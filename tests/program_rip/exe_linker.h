#pragma once
// MASM 5.10 and one of the corpus' LINKs in a machine of their own, for .EXE programs: the
// source goes in, the .EXE file comes out. A resident spacer can be put in front of LINK first,
// so that it loads that much higher (some LINKs write a word of where they ran into the header),
// and EXEMOD can set the header's memory fields after, as a program's maker may have done.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "../ripper/machine_assembler.h"
#include "frontend/headless.h"
#include "machine/pc.h"

namespace rip_test {

struct LinkedExe {
  std::string masm_output;
  std::string file;  // the .EXE, empty when none was made
  bool clean() const {
    return masm_output.find(" 0 Warning Errors") != std::string::npos &&
           masm_output.find(" 0 Severe  Errors") != std::string::npos && !file.empty();
  }
};

inline LinkedExe link_exe(const std::string& source, const std::string& link_corpus_name,
                          std::uint16_t spacer_paragraphs = 0, const char* exemod = nullptr) {
  namespace fs = std::filesystem;
  static int made = 0;
  const fs::path drive =
      fs::temp_directory_path() / ("msn-link-" + std::to_string(::getpid()) + "-" + std::to_string(made++));
  fs::create_directories(drive);
  fs::copy_file(msdos_corpus() / "v4.0_src_TOOLS_MASM.EXE", drive / "MASM.EXE");
  fs::copy_file(msdos_corpus() / link_corpus_name, drive / "LINK.EXE");
  std::ofstream(drive / "RIP.ASM", std::ios::binary) << source;
  std::string keys = "MASM RIP.ASM,RIP.OBJ,NUL; > MASM.OUT{Enter}";
  if (spacer_paragraphs != 0) {
    // mov dx,N / mov ax,3100h / int 21h: stays resident, N paragraphs from its PSP on.
    const char spacer[] = {'\xBA',
                           static_cast<char>(spacer_paragraphs & 0xFF),
                           static_cast<char>(spacer_paragraphs >> 8),
                           '\xB8',
                           '\x00',
                           '\x31',
                           '\xCD',
                           '\x21'};
    std::ofstream(drive / "SPACER.COM", std::ios::binary).write(spacer, sizeof spacer);
    keys += "SPACER{Enter}";
  }
  keys += "LINK RIP.OBJ,RIP.EXE; > LINK.OUT{Enter}";
  if (exemod != nullptr) {
    fs::copy_file(msdos_corpus() / "v4.0_src_TOOLS_EXEMOD.EXE", drive / "EXEMOD.EXE");
    keys += std::string("EXEMOD RIP.EXE ") + exemod + " > EXEMOD.OUT{Enter}";
  }
  LinkedExe r;
  {
    machine::PcOptions options;
    options.drive_folder = drive;
    auto pc = machine::boot_pc(options);
    frontend::HeadlessRun run(pc->machine());
    run.run(keys, std::chrono::seconds(600));
  }
  r.masm_output = read_text(drive / "MASM.OUT");
  r.file = read_text(drive / "RIP.EXE");
  std::error_code ignored;
  fs::remove_all(drive, ignored);
  return r;
}

}  // namespace rip_test
