/*
 * Builds the two texts the About view is given: the HTML page and the script bridge. about_page
 * fills the template's markers, escaping the address for HTML, while bridge_script writes the
 * handler name into its JavaScript through js_string, which also quotes the answers sent back to
 * the page.
 */
#include "platform/linux/about/about_page.h"

#include "platform/linux/url_policy.h"

#include <glib.h>

#include <cstdio>

namespace trellin::about {
namespace {

// The search resumes after the inserted text, so a marker inside the replacement is not expanded
// again. The pattern must not be empty, since an empty one matches everywhere and the loop would
// not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Works character by character, so the ampersands it writes are not escaped again: a&b becomes
// a&amp;b.
std::string html_escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// "https://example.org/" reads as "example.org".
std::string link_text(std::string_view url) {
    if (auto scheme_end = url.find("://"); scheme_end != std::string_view::npos) url.remove_prefix(scheme_end + 3);
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return std::string(url);
}

}  // namespace

std::string about_page(std::string_view page_template, std::span<const unsigned char> logo_png,
                       std::string_view website_url) {
    std::string page(page_template);
    gchar* base64 = g_base64_encode(logo_png.data(), logo_png.size());
    // Base64 has no "@", so the later pass for the link cannot match inside the logo data.
    replace_all(page, "@LOGO_SRC@", std::string("data:image/png;base64,") + base64);
    g_free(base64);
    std::string link;
    if (!website_url.empty() && platform::linux_shell::is_openable_url(std::string(website_url))) {
        link = "<a href=\"" + html_escape(website_url) + "\">" + html_escape(link_text(website_url)) + "</a>";
    }
    replace_all(page, "@WEBSITE_LINK@", link);
    return page;
}

std::string js_string(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '<': out += "\\u003c"; break;  // never closes a script element
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += "\"";
    return out;
}

// Each request stores its promise under a fresh id, and _settle removes the entry before resolving
// or rejecting, so a second answer to the same id does nothing.
std::string bridge_script(std::string_view handler) {
    return R"JS((function () {
  "use strict";
  var pending = new Map();
  var nextId = 1;
  function send(kind, argument) {
    return new Promise(function (resolve, reject) {
      var id = nextId++;
      pending.set(id, { resolve: resolve, reject: reject });
      window.webkit.messageHandlers[)JS" +
           js_string(handler) + R"JS(].postMessage({ id: id, kind: kind, argument: String(argument) });
    });
  }
  var bridge = Object.freeze({
    invoke: function (command) { return send("invoke", command); },
    getVersion: function () { return send("version", ""); },
    openUrl: function (url) { return send("open", url); },
    _settle: function (id, ok, value) {
      var waiter = pending.get(id);
      if (!waiter) return;
      pending.delete(id);
      if (ok) waiter.resolve(value); else waiter.reject(new Error(value));
    }
  });
  Object.defineProperty(window, "__TRELLIN__", { value: bridge, writable: false, configurable: false });
})();
)JS";
}

}  // namespace trellin::about
