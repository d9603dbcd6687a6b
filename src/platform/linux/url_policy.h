#pragma once
// Only web addresses leave the program for the default browser: an absolute
// http or https URL with a host, and no character that RFC 3986 leaves out.
#include <string>
#include <string_view>

#include <glib.h>

namespace trellin::platform::linux_shell {

inline bool is_openable_url(const std::string& url) {
    constexpr std::string_view excluded = "\"<>\\^`{|}";
    for (unsigned char c : url) {
        if (c <= 0x20 || c >= 0x7f || excluded.find(static_cast<char>(c)) != std::string_view::npos) return false;
    }
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return false;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    const bool web =
        (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) && host && *host;
    g_uri_unref(uri);
    return web;
}

}  // namespace trellin::platform::linux_shell
