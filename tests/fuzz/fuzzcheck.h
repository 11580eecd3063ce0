#pragma once

// What every fuzz target shares: the application the readers need and the check of an invariant.

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

// The readers use Qt's event loop and file classes: one application for all inputs of a run.
inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// An invariant of a fuzz target: when it does not hold, the target aborts with the reason, which the
// fuzzer (or the replay run) reports as a finding.
#define FUZZ_CHECK(condition)                                                                              \
    do {                                                                                                   \
        if (!(condition)) {                                                                                \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #condition);      \
            std::abort();                                                                                  \
        }                                                                                                  \
    } while (false)
