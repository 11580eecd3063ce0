#pragma once

// An invariant of a fuzz target: when it does not hold, the target aborts with the reason, which the
// fuzzer (or the replay run) reports as a finding.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                              \
    do {                                                                                                   \
        if (!(condition)) {                                                                                \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #condition);      \
            std::abort();                                                                                  \
        }                                                                                                  \
    } while (false)
