# Sourced by scripts/test-fuzz and scripts/fuzz-long: builds the libFuzzer targets with clang into
# build-fuzz (the CMake preset "fuzz"), sets the sanitizers' options and leaves `root` (the
# checkout) and `all_targets` (one name a folder of fuzz/inputs) behind.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh"
cd "$root"
if [ ! -f build-fuzz/CMakeCache.txt ]; then
  cmake --preset fuzz >&2
fi
cmake --build --preset fuzz -j"${MSN_BUILD_JOBS:-$(nproc)}" >&2
all_targets=$(cd fuzz/inputs && ls)
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
