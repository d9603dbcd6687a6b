#pragma once
// The About page as the companion shows it: the compiled-in template with the
// logo and the web site link filled in, and the script bridge the page calls.
#include <span>
#include <string>
#include <string_view>

namespace trellin::about {

// The page's own address: the only navigation the view allows.
inline constexpr const char* page_uri = "about:blank";

// Fills "@LOGO_SRC@" with the PNG as a data URI and "@WEBSITE_LINK@" with a
// link to `website_url` (nothing when it is empty or not an http/https address).
std::string about_page(std::string_view page_template, std::span<const unsigned char> logo_png,
                       std::string_view website_url);

// A JavaScript string literal holding `text`.
std::string js_string(std::string_view text);

// The user script that defines window.__TRELLIN__ with invoke(command),
// getVersion() and openUrl(url), each returning a Promise. Requests go to the
// script message handler named `handler`; answers come back through
// window.__TRELLIN__._settle(id, ok, value).
std::string bridge_script(std::string_view handler);

}  // namespace trellin::about
