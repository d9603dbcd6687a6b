#pragma once
// Small text helpers shared by the household's documents and replies.
#include <string>
#include <string_view>

namespace trellin::sim {

// Escapes the five XML special characters, as players do at every level.
std::string xml_escape(std::string_view text);
void append_xml_escaped(std::string& out, std::string_view text);
// Appends <name>text</name>, the text escaped.
void append_element(std::string& out, std::string_view name, std::string_view text);

// True for a dotted IPv4 address inside 127.0.0.0/8.
bool is_loopback_ipv4(std::string_view address);

bool iequals(std::string_view a, std::string_view b);

}  // namespace trellin::sim
