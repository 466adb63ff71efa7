// The tool on a drive that refuses writes: the drive folder mounted read-only, or a small tmpfs
// that fills up. The host itself refuses (EROFS, ENOSPC), so root gets no way round it, as it
// would round mode bits. The mounts live in a mount namespace of the test process's own and
// vanish with it; where the host allows no mounts the tests are skipped.
//
// On such a drive the pop-up still works (its menus and tools draw themselves), screens whose
// record could not be written are not brought back, no handle the tool did not get from its own
// open or create is touched, and a rip writes what fits and says "All done.".
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../support/pc_session.h"
#include "../resident/tool_screens.h"
#include "../support/screen_picture.h"
#include "machine/dos/dos.h"
#include "machine/dos/file_table.h"
#include "machine/dos/psp.h"

namespace {

namespace fs = std::filesystem;
using test_support::attribute_picture;
using test_support::text_picture;

constexpr std::size_t page_bytes = 4096;  // tmpfs hands out space a page at a time

// Why this process cannot mount, or "" when it can. The first call moves the process into a
// mount namespace of its own whose mounts propagate nowhere.
const std::string& mount_refusal() {
  static const std::string reason = [] {
    if (::unshare(CLONE_NEWNS) != 0) return "no mount namespace: " + std::string(std::strerror(errno));
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return "mounts would not stay private: " + std::string(std::strerror(errno));
    return std::string();
  }();
  return reason;
}

// A tmpfs of `size_bytes` over a folder, until the end of the scope.
class TmpfsOver {
 public:
  TmpfsOver(const fs::path& folder, std::size_t size_bytes) : folder_(folder) {
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                       ("size=" + std::to_string(size_bytes)).c_str()) == 0;
  }
  ~TmpfsOver() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  TmpfsOver(const TmpfsOver&) = delete;
  TmpfsOver& operator=(const TmpfsOver&) = delete;

  bool mounted() const { return mounted_; }
  bool remount(unsigned long flags, std::size_t size_bytes) const {
    return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV | flags,
                   ("size=" + std::to_string(size_bytes)).c_str()) == 0;
  }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The drive's fault. A full drive is a tmpfs with room for `free_pages` pages once the user's file
// is on it.
struct DriveFault {
  const char* name;
  bool read_only;
  std::size_t free_pages;
};
void PrintTo(const DriveFault& fault, std::ostream* out) { *out << fault.name; }

// Memory above DEMO that nothing in the session uses: the rip's code, all nops.
constexpr std::uint16_t rip_segment = 0x9000;
constexpr std::uint16_t rip_bytes = 0x400;
constexpr std::string_view user_file = "KEEP.TXT";
constexpr std::string_view user_text = "the user's work\r\n";

class DriveFaultSession : public ::testing::Test {
 protected:
  // Puts the user's file (and any extra files) on a fresh tmpfs over the drive folder, then makes that read-only or
  // leaves `free_pages` free on it.
  void mount_drive(const DriveFault& fault) {
    if (const std::string& why = mount_refusal(); !why.empty()) GTEST_SKIP() << why;
    // A page for the user's file, one for each other file, and the free ones.
    const std::size_t size = (1 + extra_files_.size() + fault.free_pages) * page_bytes;
    tmpfs_.emplace(pc.drive(), fault.read_only ? 16 * page_bytes : size);
    if (!tmpfs_->mounted()) GTEST_SKIP() << "no tmpfs: " << std::strerror(errno);
    std::ofstream(pc.drive() / user_file, std::ios::binary) << user_text;
    for (const auto& [name, bytes] : extra_files_) std::ofstream(pc.drive() / name, std::ios::binary) << bytes;
    if (fault.read_only) {
      ASSERT_TRUE(tmpfs_->remount(MS_RDONLY, 16 * page_bytes)) << std::strerror(errno);
    }
  }

  void start_demo() {
    pc.type("memsnat{Enter}{Wait 100}PPPPPPPPPP{Enter}{Wait 100}demo{Enter}{Wait 200}");
    ASSERT_EQ(pc.pc().dos().last_exit_code(), 0);
    for (std::uint16_t i = 0; i < rip_bytes; ++i) pc.memory().write8(rip_segment, i, 0x90);
    demo_ = pc.pc().dos().current_psp();
  }

  // Segment, offset and third value typed into the address dialog, then "Do it!".
  static std::string fields(std::string_view segment, std::string_view offset, std::string_view third) {
    return "{Enter}" + std::string(segment) + "{Enter}{Down}{Enter}" + std::string(offset) +
           "{Enter}{Down}{Enter}" + std::string(third) + "{Enter}{Down}{Enter}";
  }

  std::vector<std::uint8_t> page() {
    std::vector<std::uint8_t> bytes(4000);
    pc.memory().read_block({0xB800, 0}, bytes);
    return bytes;
  }
  // The handle bytes of a program's job file table, which only its own opens and closes change.
  std::vector<std::uint8_t> handles_of(std::uint16_t psp) {
    std::vector<std::uint8_t> bytes(machine::dos::psp::handles);
    pc.memory().read_block({psp, machine::dos::psp::handle_table}, bytes);
    return bytes;
  }
  std::size_t open_files() { return pc.pc().dos().files().open_count(); }
  std::optional<fs::path> on_drive(std::string_view name) {
    for (const auto& entry : fs::directory_iterator(pc.drive())) {
      std::string host = entry.path().filename().string();
      for (char& c : host) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (host == name) return entry.path();
    }
    return std::nullopt;
  }
  // DEMO takes the next key and writes its count (row 9, column 14) over whatever the pop-up
  // left on the screen: the machine runs on.
  void expect_demo_goes_on() {
    ASSERT_EQ(pc.pc().dos().current_psp(), demo_);
    pc.type("x");
    EXPECT_EQ(text_picture(pc.memory(), 14, 9, 17, 9), "0001\n") << text_picture(pc.memory());
  }

  test_support::PcSession pc;
  std::optional<TmpfsOver> tmpfs_;  // after pc: unmounted before the session removes its folder
  std::uint16_t demo_ = 0;
  std::vector<std::pair<std::string, std::string>> extra_files_;  // put on the drive with the user's file
};

class DriveFaults : public DriveFaultSession, public ::testing::WithParamInterface<DriveFault> {};

// The menus, Show and Dump work as on a good drive; the screens come back only as far as their
// records were written; nothing but the swap file's own handles is opened or closed.
TEST_P(DriveFaults, ThePopUpWorksAndGivesBackWhatItCouldSave) {
  const DriveFault& fault = GetParam();
  mount_drive(fault);
  if (HasFatalFailure() || IsSkipped()) return;
  start_demo();
  const auto user_screen = page();
  const std::size_t files_before = open_files();
  const auto demo_handles = handles_of(demo_);

  pc.type("{Hotkey}");
  EXPECT_EQ(text_picture(pc.memory()), tool_screens::main_menu_text());
  EXPECT_EQ(attribute_picture(pc.memory()), tool_screens::main_menu_attributes(0));
  pc.type("PP");
  EXPECT_EQ(attribute_picture(pc.memory()), tool_screens::main_menu_attributes(2));
  pc.type("{Enter}");
  EXPECT_EQ(text_picture(pc.memory()), tool_screens::show_submenu_text());
  pc.type("{Enter}" + fields("9000", "0", "10"));
  EXPECT_EQ(text_picture(pc.memory(), 3, 4, 77, 4),
            "9000:0000 90 90 90 90 90 90 90 90-90 90 90 90 90 90 90 90 ÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉ \n");
  EXPECT_EQ(open_files(), files_before) << "no file stays open inside the pop-up";
  // A key for the dump, Esc for the dialog, the submenu and the main menu.
  pc.type("x{Esc}{Esc}{Esc}");

  // Only when the user's screen was written (record 0 of four pages) does it come back.
  const bool saved = !fault.read_only && fault.free_pages >= 1;
  if (saved)
    EXPECT_EQ(page(), user_screen);
  else
    EXPECT_NE(page(), user_screen);
  EXPECT_FALSE(on_drive("QXVSWAP.$$$").has_value()) << "deleted, or never made";
  EXPECT_EQ(open_files(), files_before);
  EXPECT_EQ(handles_of(demo_), demo_handles);
  EXPECT_EQ(read_file(pc.drive() / user_file), user_text);
  expect_demo_goes_on();
}

// A rip into a file on a full drive runs through all its messages and then says that the file is
// not whole; what it wrote is the start of the file a rip on a good drive writes, as much of it as
// there was room for. On a read-only drive it says that the file cannot be created.
TEST_P(DriveFaults, ARipWritesWhatFitsAndSaysSo) {
  const DriveFault& fault = GetParam();
  mount_drive(fault);
  if (HasFatalFailure() || IsSkipped()) return;
  start_demo();
  const std::size_t files_before = open_files();
  const auto demo_handles = handles_of(demo_);

  pc.type("{Hotkey}{Enter}" + fields("9000", "0", "400") + "RIP.ASM{Enter}");
  const std::string screen = text_picture(pc.memory());
  if (fault.read_only) {
    EXPECT_NE(screen.find("Cannot create the file RIP.ASM: nothing ripped."), std::string::npos) << screen;
    EXPECT_EQ(screen.find("All done."), std::string::npos) << screen;
  } else {
    EXPECT_NE(screen.find("All done."), std::string::npos) << screen;
    EXPECT_NE(screen.find("Could not write all of RIP.ASM"), std::string::npos) << screen;
  }
  EXPECT_EQ(open_files(), files_before) << "the rip closed what it created";
  const std::optional<fs::path> ripped = on_drive("RIP.ASM");
  if (fault.read_only) {
    EXPECT_FALSE(ripped.has_value());
  } else {
    ASSERT_TRUE(ripped.has_value());
    const std::string partial = read_file(*ripped);
    // Room for the same rip again, where it all fits.
    ASSERT_TRUE(tmpfs_->remount(0, 256 * page_bytes)) << std::strerror(errno);
    pc.type("x{Enter}GOOD.ASM{Enter}");
    EXPECT_NE(text_picture(pc.memory()).find("All done."), std::string::npos);
    EXPECT_NE(text_picture(pc.memory()).find("Wrote GOOD.ASM: "), std::string::npos);
    const std::string good = read_file(pc.drive() / "GOOD.ASM");
    ASSERT_TRUE(good.ends_with("CSEG\tENDS\r\nEND"));
    // The swap file took the first three pages the pop-up could find (records 0 to 2 end at
    // 12000 bytes); the rip had the rest.
    const std::size_t swap_pages = std::min<std::size_t>(fault.free_pages, 3);
    EXPECT_EQ(partial.size(), (fault.free_pages - swap_pages) * page_bytes);
    EXPECT_LT(partial.size(), good.size());
    EXPECT_EQ(good.compare(0, partial.size(), partial), 0) << "a prefix of the whole rip";
  }
  pc.type("x{Esc}{Esc}");
  EXPECT_EQ(open_files(), files_before);
  EXPECT_EQ(handles_of(demo_), demo_handles);
  EXPECT_EQ(read_file(pc.drive() / user_file), user_text);
  expect_demo_goes_on();
}

// HOLD.COM keeps the user's file open on handle 5 and waits for keys. A failed create returns
// the error code 5 (access denied) in AX, a failed open 2 (file not found): handles that the
// interrupted program owns.
const std::vector<std::uint8_t> holder_program = {
    0xB8, 0x00, 0x3D,  // mov ax,3D00h         open for reading
    0xBA, 0x0E, 0x01,  // mov dx,name
    0xCD, 0x21,        // int 21h
    0x30, 0xE4,        // wait: xor ah,ah
    0xCD, 0x16,        //       int 16h
    0xEB, 0xFA,        //       jmp wait
    'K', 'E', 'E', 'P', '.', 'T', 'X', 'T', 0};
constexpr std::uint16_t held_handle = 5;

TEST_P(DriveFaults, TheInterruptedProgramsOwnFilesAreLeftAlone) {
  const DriveFault& fault = GetParam();
  extra_files_ = {{"HOLD.COM", std::string(holder_program.begin(), holder_program.end())}};
  mount_drive(fault);
  if (HasFatalFailure() || IsSkipped()) return;
  pc.type("memsnat{Enter}{Wait 100}PPPPPPPPPP{Enter}{Wait 100}hold{Enter}{Wait 200}");
  const std::uint16_t holder = pc.pc().dos().current_psp();
  const auto held = [&] { return pc.pc().dos().files().file_of(pc.memory(), holder, held_handle); };
  ASSERT_NE(held(), nullptr) << "HOLD.COM opened its file";
  const auto handles = handles_of(holder);
  const std::size_t files_before = open_files();

  pc.type("{Hotkey}PP{Enter}{Enter}" + fields("9000", "0", "10") + "x{Esc}{Esc}{Esc}");
  pc.type("{Hotkey}{Enter}" + fields("9000", "0", "400") + "RIP.ASM{Enter}x{Esc}{Esc}");
  EXPECT_EQ(pc.pc().dos().current_psp(), holder);
  EXPECT_EQ(handles_of(holder), handles);
  EXPECT_EQ(open_files(), files_before);
  ASSERT_NE(held(), nullptr);
  EXPECT_EQ(held()->position_bytes, 0u) << "no seek, read or write went to it";
  EXPECT_EQ(read_file(pc.drive() / user_file), user_text);
}

INSTANTIATE_TEST_SUITE_P(Drives, DriveFaults,
                         ::testing::Values(DriveFault{"read_only", true, 0},
                                           DriveFault{"full", false, 0},
                                           DriveFault{"full_within_the_third_screen", false, 2},
                                           DriveFault{"full_after_the_screens", false, 4}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
