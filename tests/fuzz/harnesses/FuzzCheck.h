#pragma once

#include <cstdio>
#include <cstdlib>

// A property the harness checks: a failure aborts, so libFuzzer keeps the input that broke it.
#define MURLOWE_FUZZ_CHECK(condition)                                                                        \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);              \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)
