/*
 * Lets code written against platform::Services run without a machine: a test sets the public
 * fields, runs the code, then reads the same fields back. Scripts become keystroke words, which
 * type() queues and bios_read_key() takes from the front. Create and open give out a handle that
 * holds a file name and a position; reads and writes find the bytes through that name, so two
 * handles on one file share its contents but not their positions. Failed file calls return a DOS
 * error code, while running out of keys or ending the program leaves by exception.
 */
#pragma once
// A stand-in for the DOS and BIOS services over a plain Memory: keys come from a queue, files
// live in a map, the vectors in the real table at 0000:0000. Every call is logged, so a test can
// tell which handles were touched. Running out of keys ends the test's run with ScriptEnded.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory.h"
#include "platform/services.h"

namespace test_support {

// Thrown when the code under test waits for a key the script does not have.
struct ScriptEnded : std::runtime_error {
  ScriptEnded() : std::runtime_error("the key script ran out") {}
};
// Thrown by the calls that end the program.
struct ProgramEnded {
  // True from dos_stay_resident(), which fills paragraphs; false from dos_exit(), which fills
  // status.
  bool resident = false;
  std::uint8_t status = 0;
  std::uint16_t paragraphs = 0;
};

// A BIOS keystroke word (scan code high, ASCII low) per key: plain characters give their ASCII
// code; {Up} {Down} {Left} {Right} {Enter} {Esc} {Tab} {Backspace} {Home} {End} {F1}..{F10} the
// codes the BIOS gives for those keys; {{ is a brace.
inline std::vector<std::uint16_t> keystrokes(std::string_view script) {
  // std::less<> lets find() take the string_view cut from the script. A name not listed here, such
  // as F3, throws at the lookup.
  static const std::map<std::string, std::uint16_t, std::less<>> named = {
      {"Up", 0x4800},   {"Down", 0x5000},     {"Left", 0x4B00}, {"Right", 0x4D00},
      {"Enter", 0x1C0D}, {"Esc", 0x011B},     {"Tab", 0x0F09},  {"Backspace", 0x0E08},
      {"Home", 0x4700}, {"End", 0x4F00},      {"PgUp", 0x4900}, {"PgDn", 0x5100},
      {"Del", 0x5300},  {"Ins", 0x5200},      {"F1", 0x3B00},   {"F2", 0x3C00},
      {"F10", 0x4400}};
  std::vector<std::uint16_t> out;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    // Tested before the named keys, or the second brace would be taken as the start of a name.
    // "{{Up}" gives the four characters {, U, p and }.
    if (c == '{' && i + 1 < script.size() && script[i + 1] == '{') {
      out.push_back('{');
      ++i;
    } else if (c == '{') {
      const std::size_t end = script.find('}', i);
      if (end == std::string_view::npos) throw std::invalid_argument("unclosed { in key script");
      // For "{Up}" at i = 0, end is 3 and the name is the 2 characters from 1; i then moves to the
      // closing brace and the loop steps past it.
      const auto name = script.substr(i + 1, end - i - 1);
      const auto found = named.find(name);
      if (found == named.end()) throw std::invalid_argument("unknown key " + std::string(name));
      out.push_back(found->second);
      i = end;
    } else {
      // Through uint8_t, so that where char is signed a byte such as E1h gives 00E1h and not
      // FFE1h.
      out.push_back(static_cast<std::uint8_t>(c));
    }
  }
  return out;
}

class ScriptedServices : public platform::Services {
 public:
  struct OpenFile {
    std::string name;
    std::uint32_t position = 0;
  };

  // Where DOS keeps its InDOS flag in this stand-in.
  static constexpr platform::FarAddress indos_flag{0x0070, 0x0010};

  platform::Memory mem;
  std::deque<std::uint16_t> keys;
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> files;
  std::map<std::uint16_t, OpenFile> handles;
  // DOS programs start with handles 0 to 4 open, so files begin at 5. Closing does not give a
  // number back, which keeps successive opens apart in the log.
  std::uint16_t next_handle = 5;
  bool fail_create = false;
  bool fail_open = false;
  std::uint8_t video_mode = 3;
  bool mode_3_unavailable = false;  // setting mode 3 leaves the mode as it was
  platform::CursorState cursor{};
  std::vector<std::uint16_t> released;
  std::vector<std::string> log;  // "open qxvswap.$$$ -> 5", "seek 5 4000", ...

  void type(std::string_view script) {
    // The whole script is translated before the first key is queued, so a bad script throws and
    // leaves the queue as it was.
    for (const std::uint16_t k : keystrokes(script)) keys.push_back(k);
  }
  // The page filled with one character and attribute, so untouched cells show.
  void fill_screen(std::uint8_t character, std::uint8_t attribute) {
    // 80 x 25 cells of 2 bytes make 4000: characters at even offsets, attributes at odd ones.
    for (std::uint16_t offset = 0; offset < 4000; offset += 2) {
      mem.write8(0xB800, offset, character);
      mem.write8(0xB800, static_cast<std::uint16_t>(offset + 1), attribute);
    }
  }
  std::size_t count_calls(std::string_view prefix) const {
    std::size_t n = 0;
    // The prefix "write " counts dos_write_bytes() calls too; "write 5 " with its last space
    // leaves out handle 50.
    for (const auto& line : log) n += line.starts_with(prefix) ? 1 : 0;
    return n;
  }

  platform::Memory& memory() override { return mem; }

  std::uint16_t bios_read_key() override {
    if (keys.empty()) throw ScriptEnded();
    const std::uint16_t k = keys.front();
    keys.pop_front();
    return k;
  }
  std::uint8_t bios_video_mode() override { return video_mode; }
  void bios_set_video_mode(std::uint8_t mode) override {
    // Logged before the refusal below, so an attempt that changes nothing still shows.
    log.push_back("set mode " + std::to_string(mode));
    if (mode == 3 && mode_3_unavailable) return;
    video_mode = mode;
    if (mode == 3) {
      fill_screen(0x20, 0x07);
      cursor = {};
    }
  }
  platform::CursorState bios_cursor() override { return cursor; }
  void bios_set_cursor(std::uint8_t column, std::uint8_t row) override {
    cursor.column = column;
    cursor.row = row;
  }
  void bios_set_cursor_shape(std::uint16_t shape) override { cursor.shape = shape; }

  platform::FarAddress dos_indos_flag_address() override { return indos_flag; }
  platform::FarAddress dos_get_vector(std::uint8_t n) override {
    // Each table entry is 4 bytes, offset word first: vector 21h has its offset at 0084h and its
    // segment at 0086h.
    return {mem.read16(0, static_cast<std::uint16_t>(n * 4 + 2)),
            mem.read16(0, static_cast<std::uint16_t>(n * 4))};
  }
  void dos_set_vector(std::uint8_t n, platform::FarAddress handler) override {
    // The number is logged in decimal: vector 21h shows as "set vector 33".
    log.push_back("set vector " + std::to_string(n));
    mem.write16(0, static_cast<std::uint16_t>(n * 4), handler.offset);
    mem.write16(0, static_cast<std::uint16_t>(n * 4 + 2), handler.segment);
  }
  [[noreturn]] void dos_stay_resident(std::uint16_t paragraphs) override {
    throw ProgramEnded{true, 0, paragraphs};
  }
  [[noreturn]] void dos_exit(std::uint8_t status) override { throw ProgramEnded{false, status, 0}; }
  platform::DosResult dos_release_memory(std::uint16_t segment) override {
    released.push_back(segment);
    return {};
  }
  platform::DosResult dos_create(std::string_view name) override {
    log.push_back("create " + std::string(name));
    // Fails before the map is touched, so an existing file keeps its bytes.
    if (fail_create) return failure(5);
    files[std::string(name)].clear();
    return open_handle(name);
  }
  platform::DosResult dos_open(std::string_view name, std::uint8_t mode) override {
    log.push_back("open " + std::string(name) + " mode " + std::to_string(mode));
    if (fail_open || !files.contains(name)) return failure(2);
    return open_handle(name);
  }
  platform::DosResult dos_seek(std::uint16_t handle, std::uint32_t position) override {
    log.push_back("seek " + std::to_string(handle) + " " + std::to_string(position));
    const auto h = handles.find(handle);
    if (h == handles.end()) return failure(6);
    // May lie past the end: a read there gives 0 bytes, and a write fills the gap.
    h->second.position = position;
    // The new position comes back as low word, then high word: 12345h gives 2345h and 1.
    return {false, static_cast<std::uint16_t>(position), static_cast<std::uint16_t>(position >> 16)};
  }
  platform::DosResult dos_read(std::uint16_t handle, platform::FarAddress buffer,
                               std::uint16_t count) override {
    log.push_back("read " + std::to_string(handle) + " " + std::to_string(count));
    const auto h = handles.find(handle);
    if (h == handles.end()) return failure(6);
    const auto& bytes = files[h->second.name];
    std::uint16_t done = 0;
    // Stops at the end of the file, which is a short count and no error: 10 bytes, position 8 and
    // count 5 give 2.
    for (; done < count && h->second.position < bytes.size(); ++done, ++h->second.position)
      mem.write8(buffer.segment, static_cast<std::uint16_t>(buffer.offset + done),
                 bytes[h->second.position]);
    return {false, done, 0};
  }
  platform::DosResult dos_write(std::uint16_t handle, platform::FarAddress buffer,
                                std::uint16_t count) override {
    log.push_back("write " + std::to_string(handle) + " " + std::to_string(count));
    const auto h = handles.find(handle);
    if (h == handles.end()) return failure(6);
    auto& bytes = files[h->second.name];
    // Grows only when the write passes the end, with zeros in any gap: 3 bytes, position 5 and
    // count 2 make 7, bytes 3 and 4 zero.
    if (bytes.size() < h->second.position + count) bytes.resize(h->second.position + count);
    for (std::uint16_t i = 0; i < count; ++i)
      bytes[h->second.position++] =
          mem.read8(buffer.segment, static_cast<std::uint16_t>(buffer.offset + i));
    return {false, count, 0};
  }
  platform::DosResult dos_write_bytes(std::uint16_t handle, std::string_view data) override {
    log.push_back("write bytes " + std::to_string(handle) + " " + std::to_string(data.size()));
    const auto h = handles.find(handle);
    if (h == handles.end()) return failure(6);
    auto& bytes = files[h->second.name];
    if (bytes.size() < h->second.position + data.size())
      bytes.resize(h->second.position + data.size());
    for (const char c : data) bytes[h->second.position++] = static_cast<std::uint8_t>(c);
    return {false, static_cast<std::uint16_t>(data.size()), 0};
  }
  platform::DosResult dos_close(std::uint16_t handle) override {
    log.push_back("close " + std::to_string(handle));
    // erase() returns how many entries went, so closing a handle twice gives error 6 the second
    // time.
    return handles.erase(handle) != 0 ? platform::DosResult{} : failure(6);
  }
  platform::DosResult dos_delete(std::string_view name) override {
    log.push_back("delete " + std::string(name));
    const auto f = files.find(name);
    if (f == files.end()) return failure(2);
    files.erase(f);
    return {};
  }
  platform::DosResult dos_device_info(std::uint16_t handle) override {
    return handles.contains(handle) ? platform::DosResult{} : failure(6);
  }

 private:
  static platform::DosResult failure(std::uint16_t code) { return {true, code, 0}; }
  platform::DosResult open_handle(std::string_view name) {
    const std::uint16_t handle = next_handle++;
    handles[handle] = {std::string(name), 0};
    // A line of its own after the create or open line, and absent when the call failed. Its
    // leading spaces keep it out of counts by call name.
    log.push_back("  -> handle " + std::to_string(handle));
    return {false, handle, 0};
  }
};

}  // namespace test_support
