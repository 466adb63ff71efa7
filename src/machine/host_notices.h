#pragma once
// What host code has to tell the user outside the emulated screen: where a file the tool wrote
// lies on the host, say. The front end shows the latest on its status line; a headless run
// leaves them unread. DOS answers where a DOS name lies on the host, for such notices.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace machine {

class HostNotices {
 public:
  using PathResolver = std::function<std::optional<std::filesystem::path>(std::string_view dos_name)>;

  void post(std::string text) { pending_.push_back(std::move(text)); }
  // The notices posted since the last call, oldest first.
  std::vector<std::string> take() { return std::exchange(pending_, {}); }

  void set_path_resolver(PathResolver resolver) { resolver_ = std::move(resolver); }
  // The host path of a DOS name as the current process would reach it; nothing without DOS or
  // for a name that leads nowhere.
  std::optional<std::filesystem::path> host_path(std::string_view dos_name) const {
    return resolver_ ? resolver_(dos_name) : std::nullopt;
  }

 private:
  std::vector<std::string> pending_;
  PathResolver resolver_;
};

}  // namespace machine
