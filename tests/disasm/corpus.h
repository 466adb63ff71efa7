#pragma once
// Reading the shared corpus of real DOS programs and recorded instruction vectors.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace disasm_test {

inline std::filesystem::path corpus_dir() { return MSN_CORPUS_DIR; }

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The load module of a program: an .EXE without its header, a .COM as it is.
inline std::vector<std::uint8_t> load_module(const std::vector<std::uint8_t>& file) {
  if (file.size() >= 28 && file[0] == 'M' && file[1] == 'Z') {
    const std::size_t header = (std::size_t{file[8]} | std::size_t{file[9]} << 8) * 16;
    if (header < file.size()) return {file.begin() + static_cast<std::ptrdiff_t>(header), file.end()};
  }
  return file;
}

struct Program {
  std::string name;
  std::vector<std::uint8_t> code;
};

inline std::vector<Program> msdos_programs() {
  std::vector<Program> programs;
  const auto dir = corpus_dir() / "msdos";
  if (!std::filesystem::is_directory(dir)) return programs;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const auto ext = entry.path().extension().string();
    if (ext != ".COM" && ext != ".EXE") continue;
    programs.push_back({entry.path().filename().string(), load_module(read_file(entry.path()))});
  }
  std::sort(programs.begin(), programs.end(),
            [](const Program& a, const Program& b) { return a.name < b.name; });
  return programs;
}

}  // namespace disasm_test
