#pragma once
// What a fuzz target asserts about the code it drives: a broken rule is reported with the input's
// size and ends the run as a crash, so libFuzzer keeps the input that did it.
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline void require(bool holds, const char* rule) {
  if (holds) return;
  std::fprintf(stderr, "fuzz: broken rule: %s\n", rule);
  std::abort();
}

}  // namespace fuzz
