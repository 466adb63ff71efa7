#pragma once
// A batch file as the prompt runs it: read a line at a time from where the last one ended (the
// file is opened for each line, so a batch file may change while it runs), its lines expanded
// from the arguments and the environment before they run.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine::shell {

class GuestDos;

struct BatchFile {
  std::string name;                    // the file, as exec would name it ("C:\TOOLS\GO.BAT")
  std::vector<std::string> arguments;  // %0 (the name as typed), %1, ...
  std::size_t shift = 0;               // SHIFT moves %0..%9 along the arguments
  std::uint32_t position = 0;          // where the next line starts
  bool echo_before = true;             // ECHO as it was when the outermost batch file started

  // %n after SHIFT; empty beyond the last argument.
  std::string argument(std::size_t n) const;
};

// The next line, without its line end; nothing at the end of the file (a Ctrl+Z ends it too).
std::optional<std::string> read_batch_line(GuestDos& dos, BatchFile& batch);

// %0..%9 from the arguments, %NAME% from `variable` (nothing when unset), %% as one %.
std::string expand_batch_line(std::string_view line, const BatchFile& batch,
                              const std::function<std::optional<std::string>(std::string_view)>& variable);

// Moves to the line after ":label" (the first eight characters compared, any case); false when
// the file has no such label.
bool go_to_label(GuestDos& dos, BatchFile& batch, std::string_view label);

}  // namespace machine::shell
