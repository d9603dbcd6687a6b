#pragma once
// The commit the program was built from, as `git describe` named it when the
// build was configured; "unknown" when the sources were not a git checkout.
// Defined in a file the build generates (cmake/build_commit.cpp.in).
#include <string_view>

namespace trellin::app {

std::string_view build_commit();

}  // namespace trellin::app
