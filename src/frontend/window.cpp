/*
 * Runs the machine slice by slice and shows its display in an SDL window, with the status line as
 * the title. Each step() runs a slice, handles the waiting events, passes on the machine's notices
 * and, once the interval is up, calls present(). That renders video memory into frame_, compares
 * it with previous_ and draws only when they differ or repaint_ is set. run_window() repeats
 * step() until it yields an exit status. Without an open window sdl_ is null, which step() and
 * title() check first.
 */
#include "frontend/window.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <iostream>

#include "frontend/host_action.h"
#include "frontend/register_text.h"
#include "frontend/status_line.h"
#include "frontend/window_keys.h"
#include "frontend/window_layout.h"
#include "machine/video_card.h"

namespace frontend {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr milliseconds present_interval{16};  // about 60 pictures a second
// While the machine idles, wait for events this long: no longer than the machine itself waits
// between idle slices, so a program that idles often (between disk reads) loses little.
constexpr milliseconds idle_event_wait{1};
// Blinking text and the cursor change about 3.7 and 7.5 times a second, as on the card.
constexpr milliseconds blink_half_period{267};
constexpr milliseconds cursor_half_period{133};
constexpr int default_width = 640;
constexpr int default_height = 480;

constexpr const char* help_text =
    "Ctrl+Right Shift (or F12) pop-up   F11 memory snapshot   Ctrl+^ record   Ctrl+] leave";

}  // namespace

bool display_available() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// Exists only after SDL_InitSubSystem succeeded, so the destructor's SDL_QuitSubSystem has its
// matching call. The texture goes before the renderer, which would free it too, and the window
// after both.
struct MachineWindow::Sdl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  unsigned texture_width = 0;
  unsigned texture_height = 0;
  StatusLine status{help_text};
  std::string shown_title;

  ~Sdl() {
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

MachineWindow::MachineWindow(machine::Machine& machine, std::filesystem::path drive,
                             machine::InterruptedProgramQuery interrupted)
    : machine_(machine), drive_(std::move(drive)), interrupted_(std::move(interrupted)) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error_ = std::string("no window: ") + SDL_GetError();
    return;
  }
  sdl_ = std::make_unique<Sdl>();
  // Twice the size where the desktop has room for it.
  int width = default_width;
  int height = default_height;
  SDL_DisplayMode desktop{};
  // Doubling to 1280 by 960 needs a desktop of at least 1320 by 1040: one of 1920 by 1080 gets the
  // large window, one of 1366 by 768 is wide enough but too low and keeps 640 by 480.
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w >= 2 * width + 40 && desktop.h >= 2 * height + 80) {
    width *= 2;
    height *= 2;
  }
  sdl_->window = SDL_CreateWindow("memsnatcher", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_RESIZABLE);
  if (sdl_->window != nullptr) sdl_->renderer = SDL_CreateRenderer(sdl_->window, -1, 0);
  if (sdl_->window != nullptr && sdl_->renderer == nullptr)
    sdl_->renderer = SDL_CreateRenderer(sdl_->window, -1, SDL_RENDERER_SOFTWARE);
  if (sdl_->renderer == nullptr) {
    // The error text is fetched before sdl_ is destroyed, since the SDL calls in its destructor
    // could replace it.
    error_ = std::string("no window: ") + SDL_GetError();
    sdl_.reset();
    return;
  }
  present();
}

// Defined here because unique_ptr needs the complete Sdl to delete it, and the header only
// declares it.
MachineWindow::~MachineWindow() = default;

std::string MachineWindow::title() const {
  if (!sdl_) return {};
  return "memsnatcher - " + sdl_->status.text(steady_clock::now());
}

void MachineWindow::present() {
  const auto now = steady_clock::now();
  last_present_ = now;
  const auto elapsed = now - started_;
  // Each flag is true in even half periods: 300 ms after the start, 300 / 267 is 1, so the blink
  // flag is false, and 300 / 133 is 2, so the cursor flag is true.
  const machine::bios::FramePhase phase{(elapsed / blink_half_period) % 2 == 0,
                                        (elapsed / cursor_half_period) % 2 == 0};
  // The last picture moves to previous_ for the comparison below, and the older buffer is reused
  // for the new one without copying pixels.
  std::swap(frame_, previous_);
  machine::bios::render_frame(machine_.memory(), machine_.video(), phase, frame_);

  // The same picture as last time (a program that computes, a screen that waits) costs only its
  // rendering; the window's contents stay until it is uncovered or resized.
  const bool same = !repaint_ && frame_.width == previous_.width && frame_.height == previous_.height &&
                    frame_.pixels == previous_.pixels;
  repaint_ = false;
  if (!same) draw_picture();
  update_title();
}

void MachineWindow::draw_picture() {
  Sdl& sdl = *sdl_;
  if (sdl.texture == nullptr || sdl.texture_width != frame_.width || sdl.texture_height != frame_.height) {
    if (sdl.texture != nullptr) SDL_DestroyTexture(sdl.texture);
    sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    static_cast<int>(frame_.width), static_cast<int>(frame_.height));
    sdl.texture_width = frame_.width;
    sdl.texture_height = frame_.height;
  }
  if (sdl.texture != nullptr)
    SDL_UpdateTexture(sdl.texture, nullptr, frame_.pixels.data(), static_cast<int>(frame_.width * 4));
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(sdl.renderer, &width, &height);
  // The repeats give the shape to fit, not the texture's size: 320 by 200 with both repeats 2 is
  // fitted as 640 by 400, and SDL_RenderCopy scales the pixels to the rectangle.
  const PictureRect rect = fit_picture(width, height, static_cast<int>(frame_.width * frame_.x_repeat),
                                       static_cast<int>(frame_.height * frame_.y_repeat));
  const SDL_Rect target{rect.x, rect.y, rect.width, rect.height};
  SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
  SDL_RenderClear(sdl.renderer);
  if (sdl.texture != nullptr) SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, &target);
  SDL_RenderPresent(sdl.renderer);
}

// Runs at each present(), even with an unchanged picture, because a message's time can run out;
// SDL is called only when the text differs.
void MachineWindow::update_title() {
  Sdl& sdl = *sdl_;
  const std::optional<machine::Registers> regs = interrupted_ ? interrupted_() : std::nullopt;
  sdl.status.set_context(regs ? "pop-up over " + where_text(*regs) : std::string());
  const std::string now_title = title();
  if (now_title != sdl.shown_title) {
    SDL_SetWindowTitle(sdl.window, now_title.c_str());
    sdl.shown_title = now_title;
  }
}

std::optional<int> MachineWindow::handle_events(milliseconds wait) {
  SDL_Event event;
  // Only the first event is waited for; the rest of the queue is drained without waiting, so one
  // step takes in everything that came during a slice.
  bool got = wait.count() > 0 ? SDL_WaitEventTimeout(&event, static_cast<int>(wait.count())) != 0
                              : SDL_PollEvent(&event) != 0;
  while (got) {
    switch (event.type) {
      case SDL_QUIT:
        return 0;
      case SDL_WINDOWEVENT:
        repaint_ = true;  // shown, uncovered or resized: draw again even if nothing changed
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (const std::optional<HostInput> input = window_key_input(event.key)) {
          HostActionOutcome outcome = perform_host_input(*input, machine_, drive_, interrupted_);
          if (outcome.leave) return 0;
          if (outcome.message) sdl_->status.show(std::move(*outcome.message), steady_clock::now());
        }
        break;
      default:
        break;
    }
    got = SDL_PollEvent(&event) != 0;
  }
  return std::nullopt;
}

std::optional<int> MachineWindow::step() {
  if (!sdl_) return 1;
  const machine::MachineState state = machine_.run_slice();
  if (state == machine::MachineState::cpu_fault) return 1;
  if (state != machine::MachineState::running) return 0;
  // While the machine idles this waits up to 1 ms instead of spinning; while it is busy it only
  // polls, so the machine is not held up.
  if (const auto left = handle_events(machine_.idle() ? idle_event_wait : milliseconds{0})) return left;
  for (std::string& notice : machine_.notices().take()) sdl_->status.show(std::move(notice), steady_clock::now());
  if (steady_clock::now() - last_present_ >= present_interval) present();
  return std::nullopt;
}

int run_window(machine::Machine& machine, const std::filesystem::path& drive,
               const machine::InterruptedProgramQuery& interrupted) {
  int status = 0;
  {
    // The inner scope closes the window and shuts SDL's video down before a machine failure is
    // reported.
    MachineWindow window(machine, drive, interrupted);
    if (!window.error().empty()) {
      std::cerr << "memsnatcher: " << window.error() << " (use --terminal)\n";
      return 1;
    }
    std::optional<int> ended;
    // The optional itself is tested, not its value, so status 0 ends the loop too.
    while (!(ended = window.step())) {
    }
    status = *ended;
  }
  if (machine.state() == machine::MachineState::cpu_fault)
    std::cerr << "memsnatcher: the machine failed: " << machine.last_error() << '\n';
  return status;
}

}  // namespace frontend
