#pragma once

#include <cstdio>
#include <cstdlib>

namespace fakehost {

// The fakes are called through a C interface and cannot hand an exception back; a broken
// scenario or call log stops the process loudly so the test that caused it fails.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fakehost: %s\n", what);
    std::abort();
}

}  // namespace fakehost
