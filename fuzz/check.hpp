// A property of a fuzz target that failed: says which, after what the target
// noted about the input so far, then aborts, so libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// Notes about the current input; a target clears them for each input.
inline std::string& fuzz_trace() {
  static std::string notes;
  return notes;
}

#define FUZZ_CHECK(condition)                                                                                       \
  do {                                                                                                              \
    if (!(condition)) {                                                                                             \
      std::fprintf(stderr, "%s%s:%d: property failed: %s\n", fuzz_trace().c_str(), __FILE__, __LINE__, #condition); \
      std::abort();                                                                                                 \
    }                                                                                                               \
  } while (false)
