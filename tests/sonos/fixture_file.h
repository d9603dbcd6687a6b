/*
 * Returns the whole file as one string in binary mode, so CR LF and bare LF reach the parsers as
 * recorded.
 */
#pragma once
// Reads a recorded player reply from tests/fixtures (TRELLIN_FIXTURES).
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace trellin::test {

inline std::string fixture_file(const std::string& name) {
    const char* dir = std::getenv("TRELLIN_FIXTURES");
    std::string path = std::string(dir ? dir : "tests/fixtures") + "/" + name;
    std::ifstream in(path, std::ios::binary);
    // Throwing names the path and keeps a parser from being handed an empty text.
    if (!in) throw std::runtime_error("missing fixture " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace trellin::test
