#pragma once
// The line of the terminal below the machine's screen: what the host keys do, and for a few
// seconds after something happened a message about it (a snapshot written, a file ripped, a
// terminal too small). Time comes from the caller, so the expiry is tested without waiting.
#include <chrono>
#include <optional>
#include <string>

namespace frontend {

class StatusLine {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds message_lifetime{5};

  explicit StatusLine(std::string help) : help_(std::move(help)) {}

  // Shows `message` from `now` for message_lifetime, in place of any message before it.
  void show(std::string message, Clock::time_point now);
  // The message while it lasts; nothing once it has gone.
  std::optional<std::string> message(Clock::time_point now) const;
  // What the line says at `now`: the message, or else the context, or else what the keys do.
  std::string text(Clock::time_point now) const;
  // While not empty (the pop-up is open), said in place of what the keys do.
  void set_context(std::string context) { context_ = std::move(context); }

 private:
  std::string help_;
  std::string message_;
  std::string context_;
  Clock::time_point expires_{};
};

}  // namespace frontend
