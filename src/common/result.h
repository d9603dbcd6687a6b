#pragma once
// Fallible operations return their value or an error carrying a message text.
#include <expected>
#include <string>
#include <utility>

namespace trellin {

struct Error {
    std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected(Error{std::move(message)});
}

}  // namespace trellin
