// Which numbers of a ripped program become labels: a place in the program does, so the source
// still works when moved; a number that only looks like one (a function number, the origin every
// .COM image starts at, a distance between two places) stays a number; paragraphs added to a
// segment count up to a label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ripper/program_rip.h"

namespace {

// A .COM image at 100h, every instruction of it run.
ripper::ProgramRun run_of(std::vector<std::uint8_t> bytes, std::vector<std::uint16_t> executed) {
  ripper::ProgramRun run;
  run.name = "FIXTURE.COM";
  run.bytes = std::move(bytes);
  run.executed.insert(executed.begin(), executed.end());
  return run;
}

TEST(ReferenceForms, NumbersThatOnlyLookLikePlacesStayNumbers) {
  const ripper::ProgramRun run = run_of(
      {
          0xBA, 0x00, 0x01,        // 100 mov dx,0100h: where the image it loads starts
          0x8D, 0x9D, 0x03, 0x01,  // 103 lea bx,[di+0103h]: lands in code, a distance
          0xB8, 0x02, 0x42,        // 107 mov ax,4202h: the function of the int below
          0x33, 0xD2,              // 10A xor dx,dx
          0x8B, 0xCA,              // 10C mov cx,dx
          0xCD, 0x21,              // 10E int 21h
          0x8C, 0xCA,              // 110 mov dx,cs
          0x81, 0xC2, 0x13, 0x01,  // 112 add dx,0113h: paragraphs up to 1130h
          0xBE, 0x20, 0x01,        // 116 mov si,0120h: the data below
          0x8A, 0x87, 0x21, 0x01,  // 119 mov al,[bx+0121h]: a table in it
          0xCD, 0x20,              // 11D int 20h
          0x90,                    // 11F
          'd', 'a', 't', 'a',      // 120
      },
      {0x100, 0x103, 0x107, 0x10A, 0x10C, 0x10E, 0x110, 0x112, 0x116, 0x119, 0x11D});
  ripper::ProgramRipReport report;
  const std::string text = ripper::rip_program(run, report);
  for (const char* line : {"mov     dx,00100h", "lea     bx,[di+00103h]", "mov     ax,04202h",
                           "(L1130-ENTRY+00100h+15)/16", "mov     si,offset L0120", "[bx+L0121]"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  EXPECT_EQ(text.find("offset L0100"), std::string::npos) << text;
  EXPECT_EQ(text.find("L0103]"), std::string::npos) << text;
}

TEST(ReferenceForms, ThroughSSAComProgramNamesItsOwnSegment) {
  const ripper::ProgramRun run = run_of({0x36, 0xA3, 0x06, 0x01,  // 100 mov ss:[0106h],ax
                                         0xCD, 0x20,              // 104 int 20h
                                         0x00, 0x00},             // 106
                                        {0x100, 0x104});
  ripper::ProgramRipReport report;
  const std::string text = ripper::rip_program(run, report);
  EXPECT_NE(text.find("ss:[L0106]"), std::string::npos) << text;
  EXPECT_TRUE(report.numeric.empty()) << report.line();
}

TEST(ReferenceForms, TheReportNamesEveryNumberThatMayBeAPlace) {
  const ripper::ProgramRun run = run_of(
      {
          0xBE, 0x10, 0x01,        // 100 mov si,0110h
          0x81, 0x3C, 0x0B, 0x01,  // 103 cmp word ptr [si],010Bh: judged a constant
          0x74, 0x02,              // 107 je 010Bh
          0xCD, 0x20,              // 109 int 20h
          0xCD, 0x20,              // 10B int 20h (not run)
          0x90, 0x90, 0x90,        // 10D
          'd', 'a', 't', 'a',      // 110
          0x09, 0x01,              // 114 the address of the code at 0109h
          0x34, 0x12,              // 116 past the program
          0x0E, 0x01,              // 118 inside it, but nothing is there
      },
      {0x100, 0x103, 0x107, 0x109});
  ripper::ProgramRipReport report;
  const std::string text = ripper::rip_program(run, report);
  EXPECT_EQ(report.numeric, std::vector<std::uint16_t>{0x103});
  EXPECT_EQ(report.numeric_data, std::vector<std::uint16_t>{0x114});
  const std::string places = "2 references left numeric: 1 in code at 0103h; 1 in data at 0114h";
  EXPECT_NE(report.line().find(places), std::string::npos) << report.line();
  EXPECT_NE(text.find("; " + places), std::string::npos) << text;
}

// Counts of one take the singular; a long list of places is cut short for the screen only.
TEST(ReferenceForms, TheReportReadsAsWordsAndKeepsTheScreenLineShort) {
  ripper::ProgramRipReport report;
  report.code_bytes = 1;
  report.labels = 1;
  report.numeric = {0x100};
  EXPECT_EQ(report.line(), "1 byte: 1 code (0 not run), 0 data, 0 unknown; 1 label; "
                           "1 reference left numeric: 1 in code at 0100h; 0 in data");

  for (std::uint16_t at = 0x200; at < 0x200 + 300; ++at) report.numeric_data.push_back(at);
  const std::string cut = report.line(3);
  EXPECT_NE(cut.find("300 in data at 0200h 0201h 0202h ... (297 more, see the file)"), std::string::npos) << cut;
  EXPECT_LT(cut.size(), 200u);
  EXPECT_NE(report.line().find(" 032Bh"), std::string::npos) << "the whole list, as the file keeps it";
}

}  // namespace
