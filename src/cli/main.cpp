// memsnatcher: the interactive machine, the headless run, and the batch subcommands.
#include <cstdio>
#include <cstring>
#include <string_view>

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--version") {
    std::puts("memsnatcher 0.1");
    return 0;
  }
  std::fprintf(stderr, "memsnatcher: the machine is not wired up yet\n");
  return 2;
}
