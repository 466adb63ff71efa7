// The window front end under SDL's dummy video driver: keys by position, the picture's place in
// the window, and the real hotkey (Ctrl and right Shift as keys of their own) opening the pop-up.
#ifdef MSN_WINDOW
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>

#include "disasm/instruction_length.h"
#include "frontend/window.h"
#include "frontend/window_keys.h"
#include "frontend/window_layout.h"
#include "machine/execution_record.h"
#include "../support/pc_session.h"
#include "../resident/tool_screens.h"
#include "../support/screen_picture.h"

namespace frontend {
namespace {

// Tests the window front end at three levels: the mapping of one SDL key event to a HostInput, the
// arithmetic that places the picture, and a MachineWindow fed from SDL's event queue while a
// PcSession's machine runs. The mapping cases and the sessions build their key events with the
// same helper. A session pushes its events first and then steps the window until a condition read
// from guest memory, the title or the record holds, so nothing depends on how many steps a key
// takes.
SDL_KeyboardEvent key_event(SDL_Scancode scancode, bool down, Uint16 mod = KMOD_NONE) {
  SDL_KeyboardEvent event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.keysym.scancode = scancode;
  event.keysym.mod = mod;
  return event;
}

TEST(WindowKeys, KeysComeByPositionAndTheHostKeepsItsOwn) {
  struct Case {
    SDL_Scancode scancode;
    bool down;
    Uint16 mod;
    HostInput expected;
  };
  // A release is the press code with bit 7 set: 0x36 becomes 0xB6, and right Ctrl's 0xE0 0x1D
  // becomes 0xE0 0x9D, its prefix unchanged. The ] and 6 keys appear twice because Ctrl in the
  // modifiers turns the same key into a host action without scan codes.
  const Case cases[] = {
      {SDL_SCANCODE_LCTRL, true, KMOD_NONE, {HostAction::keys, {0x1D}}},
      {SDL_SCANCODE_RSHIFT, true, KMOD_NONE, {HostAction::keys, {0x36}}},
      {SDL_SCANCODE_RSHIFT, false, KMOD_NONE, {HostAction::keys, {0xB6}}},
      {SDL_SCANCODE_LSHIFT, true, KMOD_NONE, {HostAction::keys, {0x2A}}},
      {SDL_SCANCODE_LALT, true, KMOD_NONE, {HostAction::keys, {0x38}}},
      {SDL_SCANCODE_RCTRL, false, KMOD_NONE, {HostAction::keys, {0xE0, 0x9D}}},
      {SDL_SCANCODE_A, true, KMOD_NONE, {HostAction::keys, {0x1E}}},
      {SDL_SCANCODE_KP_ENTER, true, KMOD_NONE, {HostAction::keys, {0xE0, 0x1C}}},
      {SDL_SCANCODE_RIGHTBRACKET, true, KMOD_NONE, {HostAction::keys, {0x1B}}},
      {SDL_SCANCODE_RIGHTBRACKET, true, KMOD_LCTRL, {HostAction::leave, {}}},
      {SDL_SCANCODE_6, true, KMOD_NONE, {HostAction::keys, {0x07}}},
      {SDL_SCANCODE_6, true, KMOD_RCTRL, {HostAction::record, {}}},
      {SDL_SCANCODE_F11, true, KMOD_NONE, {HostAction::snapshot, {}}},
      {SDL_SCANCODE_F12, true, KMOD_NONE, {HostAction::keys, hotkey_scan_codes()}},
  };
  for (const Case& c : cases) {
    const auto input = window_key_input(key_event(c.scancode, c.down, c.mod));
    ASSERT_TRUE(input.has_value()) << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(*input, c.expected) << SDL_GetScancodeName(c.scancode);
  }
  // Host keys act once, when they go down; a key the PC lacks is nothing.
  EXPECT_FALSE(window_key_input(key_event(SDL_SCANCODE_F11, false)).has_value());
  EXPECT_FALSE(window_key_input(key_event(SDL_SCANCODE_F12, false)).has_value());
  EXPECT_FALSE(window_key_input(key_event(SDL_SCANCODE_6, false, KMOD_LCTRL)).has_value());
  // SDL marks auto-repeat with a nonzero repeat field. If repeats counted, holding Ctrl+6 would
  // switch the record on and off again.
  SDL_KeyboardEvent held = key_event(SDL_SCANCODE_6, true, KMOD_LCTRL);
  held.repeat = 1;
  EXPECT_FALSE(window_key_input(held).has_value());
  EXPECT_FALSE(window_key_input(key_event(SDL_SCANCODE_MUTE, true)).has_value());
}

TEST(WindowLayout, ThePictureGrowsByWholeMultiplesAndStaysCentred) {
  EXPECT_EQ(fit_picture(640, 480, 640, 400), (PictureRect{0, 40, 640, 400}));
  EXPECT_EQ(fit_picture(1280, 960, 640, 400), (PictureRect{0, 80, 1280, 800}));
  // The smaller whole ratio wins: 1900/640 and 1000/480 both give 2, so 1280 by 960, with margins
  // (1900-1280)/2 = 310 and (1000-960)/2 = 20.
  EXPECT_EQ(fit_picture(1900, 1000, 640, 480), (PictureRect{310, 20, 1280, 960}));
  EXPECT_EQ(fit_picture(1279, 2000, 640, 400), (PictureRect{319, 800, 640, 400}));  // not 1.99 times
  // The scale stays at 1 even when the window is too small, so the margins go negative,
  // (300-640)/2 = -170, and both sides are cut equally.
  EXPECT_EQ(fit_picture(300, 200, 640, 400), (PictureRect{-170, -100, 640, 400}));
}

class WindowSession : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, since SDL reads the variable when its video starts;
  // the 1 replaces a value already set.
  static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

  // Steps the window until `done` holds, at most `steps` turns.
  template <typename Done>
  bool step_until(MachineWindow& window, Done done, int steps = 3000) {
    for (int i = 0; i < steps; ++i) {
      if (done()) return true;
      // A value from step() means the window has ended, even when that value is 0. The condition
      // is tested once more because this last step may have met it.
      if (window.step()) return done();
    }
    return done();
  }
  static void push_key(SDL_Scancode scancode, bool down) {
    SDL_Event event{};
    event.key = key_event(scancode, down);
    // SDL copies the event into its queue, so the local may go out of scope; 1 means it was
    // queued, not filtered out or refused.
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  test_support::PcSession pc;
};

TEST_F(WindowSession, TheRealHotkeyOpensThePopupOverDemo) {
  pc.type("memsnat{Enter}{Wait 100}PPPPPPPPPP{Enter}{Wait 100}demo{Enter}{Wait 200}");
  MachineWindow window(pc.machine(), pc.drive(), [this] { return pc.interrupted(); });
  ASSERT_EQ(window.error(), "");
  const auto popup_shown = [&] { return test_support::text_picture(pc.memory()) == tool_screens::main_menu_text(); };
  ASSERT_FALSE(popup_shown());
  // Ctrl goes down first and comes up last, so both keys are down together when Shift is pressed.
  push_key(SDL_SCANCODE_LCTRL, true);
  push_key(SDL_SCANCODE_RSHIFT, true);
  push_key(SDL_SCANCODE_RSHIFT, false);
  push_key(SDL_SCANCODE_LCTRL, false);
  ASSERT_TRUE(step_until(window, popup_shown));
  // The picture shown is the text page, and the title names the program the pop-up interrupted.
  ASSERT_TRUE(step_until(window, [&] { return window.title().find("pop-up over") != std::string::npos; }));
  EXPECT_EQ(window.frame().width, 640u);
  EXPECT_EQ(window.frame().height, 400u);
  // Esc closes the pop-up; DEMO's screen comes back.
  push_key(SDL_SCANCODE_ESCAPE, true);
  push_key(SDL_SCANCODE_ESCAPE, false);
  EXPECT_TRUE(step_until(window, [&] { return !popup_shown(); }));
}

TEST_F(WindowSession, ControlCaretSwitchesTheRecordAndTheTitleSaysSo) {
  // Declared before the window, so it is destroyed after it.
  machine::ExecutionRecord record(pc.memory(), disasm::instruction_length);
  pc.machine().set_execution_record(&record);
  MachineWindow window(pc.machine(), pc.drive(), {});
  ASSERT_EQ(window.error(), "");
  // The modifier travels in the event itself, as push_key sends none. No release is needed,
  // because the switch acts on the press.
  auto press_record = [] {
    SDL_Event event{};
    event.key = key_event(SDL_SCANCODE_6, true, KMOD_LCTRL);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  };
  press_record();
  EXPECT_TRUE(step_until(window, [&] { return window.title().find("recording execution") != std::string::npos; }));
  EXPECT_TRUE(pc.machine().recording());
  // A key typed at the prompt runs code, and the record sees it.
  push_key(SDL_SCANCODE_A, true);
  push_key(SDL_SCANCODE_A, false);
  // Waits for marks before the second press, which stops the recording.
  EXPECT_TRUE(step_until(window, [&] { return record.instruction_bytes_marked() > 0; }));
  press_record();
  EXPECT_TRUE(step_until(window, [&] { return window.title().find("recording stopped") != std::string::npos; }));
  EXPECT_FALSE(pc.machine().recording());
  // The machine belongs to the fixture and outlives the local record, so its pointer is cleared
  // here.
  pc.machine().set_execution_record(nullptr);
}

TEST_F(WindowSession, ControlRightBracketLeaves) {
  MachineWindow window(pc.machine(), pc.drive(), {});
  ASSERT_EQ(window.error(), "");
  SDL_Event event{};
  event.key = key_event(SDL_SCANCODE_RIGHTBRACKET, true, KMOD_LCTRL);
  SDL_PushEvent(&event);
  std::optional<int> ended;
  // Stops at the first value, 0 included; if the window never ends, the optional stays empty and
  // the comparison with 0 fails.
  for (int i = 0; i < 1000 && !ended; ++i) ended = window.step();
  EXPECT_EQ(ended, 0);
}

}  // namespace
}  // namespace frontend
#endif
