#pragma once
// A rip's whole file as the ripper writes it around the lines it ripped: the title and segment
// lines, START_OF_RIP:, the body, the trailer; every line ends in CR LF but the last ("END").
#include <initializer_list>
#include <string>

namespace test_support {

inline std::string rip_file(std::initializer_list<std::string> body) {
  std::string file =
      ";\t\t\t\t MEMSNATCHER\r\n"
      ";\t\t\t    Ripped from memory by memsnatcher\r\n"
      "\r\n"
      "CSEG\tSEGMENT PUBLIC 'CODE'\r\n"
      "\tASSUME CS:CSEG\r\n"
      "\r\n"
      "START_OF_RIP:\r\n";
  for (const std::string& line : body) file += line + "\r\n";
  return file + "CSEG\tENDS\r\nEND";
}

}  // namespace test_support
