#pragma once
// Tiny DOS programs for the tests, hand-assembled (the bytes are few enough to read): each does
// one thing a test looks at, then ends.
#include <cstdint>
#include <string_view>
#include <vector>

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

// Stays resident with 31h, keeping `paragraphs` and ending with exit code 5.
inline Bytes stay_resident_program(std::uint16_t paragraphs) {
  return {0xBA, static_cast<std::uint8_t>(paragraphs), static_cast<std::uint8_t>(paragraphs >> 8),  // mov dx, paragraphs
          0xB8, 0x05, 0x31,                                                                        // mov ax, 3105h
          0xCD, 0x21};                                                                             // int 21h
}

// Ends with 4Ch and the exit code given.
inline Bytes exit_program(std::uint8_t code) { return {0xB8, code, 0x4C, 0xCD, 0x21}; }

// Points int 23h and int 24h at its own segment, then ends: DOS must put both back.
inline Bytes vector_changing_program() {
  return {0xBA, 0x34, 0x12,  // mov dx, 1234h
          0xB8, 0x23, 0x25,  // mov ax, 2523h
          0xCD, 0x21,        // int 21h
          0xB8, 0x24, 0x25,  // mov ax, 2524h
          0xCD, 0x21,        // int 21h
          0xB8, 0x00, 0x4C,  // mov ax, 4C00h
          0xCD, 0x21};       // int 21h
}

// Opens A.TXT and ends without closing it.
inline Bytes leaves_file_open_program() {
  Bytes code = {0xB8, 0x00, 0x3D,  // mov ax, 3D00h
                0xBA, 0x0D, 0x01,  // mov dx, name (0x10D)
                0xCD, 0x21,        // int 21h
                0xB8, 0x00, 0x4C,  // mov ax, 4C00h
                0xCD, 0x21};       // int 21h
  for (const char c : std::string_view("A.TXT")) code.push_back(static_cast<std::uint8_t>(c));
  code.push_back(0);
  return code;
}

// Writes "Hi there" through 09h, then ends.
inline Bytes print_program() {
  Bytes code = {0xB4, 0x09,        // mov ah, 9
                0xBA, 0x0C, 0x01,  // mov dx, text (0x10C)
                0xCD, 0x21,        // int 21h
                0xB8, 0x00, 0x4C,  // mov ax, 4C00h
                0xCD, 0x21};       // int 21h
  for (const char c : std::string_view("Hi there$")) code.push_back(static_cast<std::uint8_t>(c));
  return code;
}

// Reads two keys through 01h (echoed) and 08h (not), writes the second with 02h, ends with the
// first as exit code.
inline Bytes key_program() {
  return {0xB4, 0x01,  // mov ah, 1
          0xCD, 0x21,  // int 21h
          0x88, 0xC3,  // mov bl, al
          0xB4, 0x08,  // mov ah, 8
          0xCD, 0x21,  // int 21h
          0x88, 0xC2,  // mov dl, al
          0xB4, 0x02,  // mov ah, 2
          0xCD, 0x21,  // int 21h
          0x88, 0xD8,  // mov al, bl
          0xB4, 0x4C,  // mov ah, 4Ch
          0xCD, 0x21}; // int 21h
}

// An MZ .EXE of two paragraphs of code with one relocation (the immediate of its first MOV) and
// its stack one paragraph above the code. It ends with exit code
// (relocated value - PSP) + (SS - relocated value) = 11h + 1 = 12h when DOS relocated it and set
// SS from the header.
inline Bytes relocated_exe() {
  Bytes file(0x20 + 0x20, 0);
  auto word = [&](std::size_t at, std::uint16_t v) {
    file[at] = static_cast<std::uint8_t>(v);
    file[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  file[0] = 'M';
  file[1] = 'Z';
  word(0x02, static_cast<std::uint16_t>(file.size()));  // bytes in the last (only) page
  word(0x04, 1);       // pages
  word(0x06, 1);       // relocations
  word(0x08, 2);       // header paragraphs
  word(0x0A, 0x10);    // minalloc
  word(0x0C, 0xFFFF);  // maxalloc
  word(0x0E, 0x0002);  // SS
  word(0x10, 0x0100);  // SP
  word(0x14, 0x0000);  // IP
  word(0x16, 0x0000);  // CS
  word(0x18, 0x1C);    // relocation table
  word(0x1C, 0x0001);  // the word at 0000:0001 of the module
  word(0x1E, 0x0000);
  const Bytes code = {0xB8, 0x01, 0x00,  // mov ax, 0001h (+ load segment)
                      0x8C, 0xD2,        // mov dx, ss
                      0x29, 0xC2,        // sub dx, ax
                      0x8C, 0xC3,        // mov bx, es
                      0x29, 0xD8,        // sub ax, bx
                      0x01, 0xD0,        // add ax, dx
                      0xB4, 0x4C,        // mov ah, 4Ch
                      0xCD, 0x21};       // int 21h
  std::copy(code.begin(), code.end(), file.begin() + 0x20);
  return file;
}

}  // namespace test_support
