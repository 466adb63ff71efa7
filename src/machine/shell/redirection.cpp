/*
 * Redirection works on handles: redirect() saves a duplicate of the standard handle, forces the
 * opened file onto it and closes the spare, and restore() reverses that from the saved copies. The
 * caller must run restore() even after a failed redirect(), since input may already have been
 * switched.
 */
#include "machine/shell/redirection.h"

namespace machine::shell {

namespace {

constexpr std::uint16_t stderr_handle = 2;
constexpr std::uint8_t open_read = 0;
constexpr std::uint8_t open_write = 1;
constexpr std::uint8_t seek_from_end = 2;
constexpr int max_pipe_files = 99;

}  // namespace

void print_error(GuestDos& dos, std::string_view message) {
  std::string text(message);
  // write() does not expand newlines, so the CR LF is spelled out.
  text += "\r\n";
  dos.write(stderr_handle, text);
}

bool redirect(GuestDos& dos, const CommandLine& line, Redirection& saved) {
  if (!line.input_file.empty()) {
    const auto file = dos.open(line.input_file, open_read);
    if (!file.ok()) {
      print_error(dos, "File not found");
      return false;
    }
    const auto copy = dos.duplicate(stdin_handle);
    if (copy.ok()) saved.saved_input = *copy;
    dos.force_duplicate(*file, stdin_handle);
    dos.close(*file);
  }
  if (!line.output_file.empty()) {
    // Starting as an error sends both a plain `>` and an append to a file that won't open on to
    // create().
    OrError<std::uint16_t> file = DosError::file_not_found;
    if (line.append) {
      file = dos.open(line.output_file, open_write);
      if (file.ok()) dos.seek(*file, seek_from_end, 0);
    }
    if (!file.ok()) file = dos.create(line.output_file);
    if (!file.ok()) {
      print_error(dos, "Access denied");
      return false;
    }
    const auto copy = dos.duplicate(stdout_handle);
    if (copy.ok()) saved.saved_output = *copy;
    dos.force_duplicate(*file, stdout_handle);
    dos.close(*file);
  }
  return true;
}

void restore(GuestDos& dos, Redirection& saved) {
  if (saved.saved_output) {
    dos.force_duplicate(*saved.saved_output, stdout_handle);
    dos.close(*saved.saved_output);
  }
  if (saved.saved_input) {
    dos.force_duplicate(*saved.saved_input, stdin_handle);
    dos.close(*saved.saved_input);
  }
  // Clearing the saved handles makes a second restore() harmless.
  saved = {};
}

std::optional<std::string> make_pipe_file(GuestDos& dos) {
  for (int n = 1; n <= max_pipe_files; ++n) {
    const std::string name = "\\%PIPE" + std::to_string(n) + ".$$$";
    // Creating and checking are one step, so the name is claimed at once. If 1 is taken, 2 is
    // tried; any other error ends the search.
    const auto file = dos.create_new(name);
    if (file.ok()) {
      dos.close(*file);
      return name;
    }
    if (file.error() != DosError::file_exists) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace machine::shell
