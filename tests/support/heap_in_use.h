#pragma once
// The bytes the process holds from the heap now, as the allocator counts them (the sanitizers
// bring an allocator of their own), for tests that a long session's memory stays bounded.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define MSN_HEAP_OF_THE_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MSN_HEAP_OF_THE_SANITIZER 1
#endif
#endif

#if defined(MSN_HEAP_OF_THE_SANITIZER)
// Declared here rather than taken from <sanitizer/allocator_interface.h>: GCC ships its sanitizer
// runtime without that header.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace test_support {

inline std::size_t heap_in_use() {
#if defined(MSN_HEAP_OF_THE_SANITIZER)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

}  // namespace test_support
