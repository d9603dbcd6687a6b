/*
 * Prints the message with its explicit length, so the view needs no terminator, then aborts.
 */
#include "common/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace trellin {

void fatal(std::string_view message) {
    std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace trellin
