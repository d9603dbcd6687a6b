#pragma once
// A property a fuzz target checks: when it fails, libFuzzer keeps the input
// as a crash and stops.
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)

#define FUZZ_INPUT(data, size) std::string_view(reinterpret_cast<const char*>(data), size)
