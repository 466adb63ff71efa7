/*
 * Chooses the line from message, context and help, in that order. Expiry is checked on reading, so
 * no timer clears an old message.
 */
#include "frontend/status_line.h"

namespace frontend {

void StatusLine::show(std::string message, Clock::time_point now) {
  message_ = std::move(message);
  expires_ = now + message_lifetime;
}

std::optional<std::string> StatusLine::message(Clock::time_point now) const {
  if (message_.empty() || now >= expires_) return std::nullopt;
  return message_;
}

std::string StatusLine::text(Clock::time_point now) const {
  return message(now).value_or(context_.empty() ? help_ : context_);
}

}  // namespace frontend
