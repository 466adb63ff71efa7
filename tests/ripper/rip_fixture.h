#pragma once
// A rip over a plain memory with scripted DOS files: the test places code, rips a range, and reads
// back the progress lines and the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/stream_console.h"
#include "disasm/disasm_state.h"
#include "ripper/rip_driver.h"
#include "../support/scripted_services.h"

namespace rip_test {

class RipFixture : public ::testing::Test {
 protected:
  test_support::ScriptedServices services;
  console::StreamConsole console;
  disasm::DisasmState disasm{services.mem};
  // About 40 KB: kept off the test's stack.
  std::unique_ptr<ripper::RipTables> tables = std::make_unique<ripper::RipTables>();

  void put(std::uint16_t segment, std::uint16_t offset, std::initializer_list<std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) services.mem.write8(segment, offset++, b);
  }

  // Rips and returns the file's bytes ("" when no file was written).
  std::string rip(std::uint16_t segment, std::uint16_t offset, std::uint16_t end,
                  std::string_view name = "RIP.ASM") {
    ripper::rip_code({console, services, disasm, *tables}, {segment, offset, end, name});
    const auto f = services.files.find(std::string(name));
    if (f == services.files.end()) return {};
    return std::string(f->second.begin(), f->second.end());
  }

  // The progress lines printed so far, one entry each.
  std::vector<std::string> messages() const { return split(console.text(), "\n"); }

  // The file's lines: every line but the last ends in CR LF.
  static std::vector<std::string> lines(const std::string& file) { return split(file, "\r\n"); }

  // The lines between START_OF_RIP: and the trailer.
  static std::vector<std::string> body(const std::string& file) {
    std::vector<std::string> all = lines(file);
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& l : all) {
      if (l == "CSEG\tENDS") break;
      if (in) out.push_back(l);
      if (l == "START_OF_RIP:") in = true;
    }
    return out;
  }

  static std::string instruction(std::string_view text) {
    std::string line(15, ' ');
    line += text;
    line.append(text.size() < 28 ? 28 - text.size() : 1, ' ');
    return line;
  }

 private:
  static std::vector<std::string> split(const std::string& text, std::string_view by) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < text.size()) {
      const std::size_t at = text.find(by, from);
      if (at == std::string::npos) {
        out.push_back(text.substr(from));
        break;
      }
      out.push_back(text.substr(from, at - from));
      from = at + by.size();
    }
    return out;
  }
};

}  // namespace rip_test
