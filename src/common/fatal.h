#pragma once
// An internal error the program cannot go on from: one line on standard
// error, then abort.
#include <string_view>

namespace trellin {

[[noreturn]] void fatal(std::string_view message);

}  // namespace trellin
