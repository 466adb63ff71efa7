// The batch command line with any words: every subcommand gives exit status 0, 1 or 2 and never
// crashes, aborts or leaves the process. It runs in a scratch folder holding an image of the
// input's bytes (IMG), an empty file, a folder and an image larger than the machine's memory;
// rips write there. No word may name a path with a slash, so no rip leaves the folder.
//
// Input: byte 0 the subcommand (disasm, dump, find, rip: modulo 4), byte 1 the length of IMG's
// bytes that follow, then the words, each ended by a zero byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch_disasm.h"
#include "cli/batch_dump.h"
#include "cli/batch_find.h"
#include "cli/batch_rip.h"
#include "fuzz_check.h"
#include "fuzz_machine.h"

namespace {

using Command = int (*)(int argc, char** argv);
struct Subcommand {
  const char* name;
  Command run;
};
constexpr std::array<Subcommand, 4> subcommands{{{"disasm", cli::batch_disasm},
                                                 {"dump", cli::batch_dump},
                                                 {"find", cli::batch_find},
                                                 {"rip", cli::batch_rip}}};
constexpr std::size_t max_words = 16;
constexpr std::size_t max_word_bytes = 80;
const std::set<std::string> fixed_files{"IMG", "EMPTY", "DIR", "BIG"};

// Standard output goes nowhere: the listings would drown the fuzzer's own report.
struct Folder {
  fuzz::fs::path path;
  Folder() {
    std::string pattern = (fuzz::fs::temp_directory_path() / "msn-fuzz-cli-XXXXXX").string();
    fuzz::require(::mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made");
    path = pattern;
    fuzz::write_host_file(path / "EMPTY", "");
    fuzz::fs::create_directory(path / "DIR");
    fuzz::write_host_file(path / "BIG", std::string(0x120000, '\x90'));
    const int null = ::open("/dev/null", O_WRONLY);
    fuzz::require(null >= 0 && ::dup2(null, STDOUT_FILENO) >= 0, "standard output can be put aside");
    ::close(null);
  }
  ~Folder() {
    std::error_code ec;
    fuzz::fs::remove_all(path, ec);
  }
  // What the last run wrote goes; the fixed files stay.
  void clear() {
    std::error_code ec;
    for (const auto& entry : fuzz::fs::directory_iterator(path, ec))
      if (!fixed_files.contains(entry.path().filename().string())) fuzz::fs::remove_all(entry.path(), ec);
  }
};

Folder& folder() {
  static Folder made;
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return -1;
  Folder& f = folder();
  f.clear();
  const Subcommand& command = subcommands[data[0] % subcommands.size()];
  const std::size_t image_bytes = std::min<std::size_t>(data[1], size - 2);
  fuzz::write_host_file(f.path / "IMG", std::string_view(reinterpret_cast<const char*>(data + 2), image_bytes));

  std::vector<std::string> words{command.name};
  std::string word;
  for (std::size_t i = 2 + image_bytes; i < size && words.size() <= max_words; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0') {
      words.push_back(word);
      word.clear();
    } else if (word.size() < max_word_bytes) {
      word.push_back(c == '/' ? '_' : c);
    }
  }
  if (!word.empty() && words.size() <= max_words) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // In the scratch folder for the command only: libFuzzer reads and writes its corpus by the
  // names it was given, relative to where it started.
  const int back = ::open(".", O_RDONLY | O_DIRECTORY);
  fuzz::require(back >= 0 && ::chdir(f.path.c_str()) == 0, "the scratch folder can be entered");
  const int status = command.run(static_cast<int>(words.size()), argv.data());
  fuzz::require(::fchdir(back) == 0, "the fuzzer's own folder can be entered again");
  ::close(back);
  fuzz::require(status == 0 || status == 1 || status == 2, "a batch command exits with 0, 1 or 2");
  return 0;
}
