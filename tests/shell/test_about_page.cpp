/*
 * Checks how the About page is filled in, which addresses may be opened, and how the script that
 * links the page to native code is built. The tests compare returned strings and need no window.
 * Page tests share one small template with a logo and a website placeholder.
 */
#include "platform/linux/about/about_page.h"
#include "platform/linux/url_policy.h"

#include <gtest/gtest.h>

#include <array>

namespace trellin::about {
namespace {

constexpr std::string_view page_template =
    R"(<img src="@LOGO_SRC@" alt="Trellin"><div class="footer">@WEBSITE_LINK@</div>)";

TEST(AboutPage, LogoBecomesADataUri) {
    // Three bytes encode to iVBO and the fourth to Rw==, so four bytes also cover the padding.
    const std::array<unsigned char, 4> png = {0x89, 'P', 'N', 'G'};
    std::string page = about_page(page_template, png, "");
    EXPECT_NE(page.find(R"(src="data:image/png;base64,iVBORw==")"), std::string::npos) << page;
}

TEST(AboutPage, FooterLinksTheWebSiteOnlyWhenOneIsSet) {
    std::string with = about_page(page_template, {}, "https://trellin.example.org/");
    // The link text is the address without its scheme and trailing slash.
    EXPECT_NE(with.find(R"(<a href="https://trellin.example.org/">trellin.example.org</a>)"), std::string::npos)
        << with;

    // With no address the placeholder must still be replaced, leaving an empty footer.
    std::string without = about_page(page_template, {}, "");
    EXPECT_NE(without.find(R"(<div class="footer"></div>)"), std::string::npos) << without;
    EXPECT_EQ(without.find("<a"), std::string::npos);
}

TEST(AboutPage, OnlyWebAddressesBecomeLinks) {
    for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "not a url", "ftp://example.org/"}) {
        std::string page = about_page(page_template, {}, url);
        EXPECT_EQ(page.find("<a"), std::string::npos) << url;
    }
    std::string quoted = about_page(page_template, {}, "https://example.org/?a=1&b=\"2\"");
    EXPECT_EQ(quoted.find("<a"), std::string::npos) << "a quote is no valid URL";
    // An ampersand is valid in an address but has to be escaped inside an HTML attribute.
    std::string amp = about_page(page_template, {}, "https://example.org/?a=1&b=2");
    EXPECT_NE(amp.find(R"(href="https://example.org/?a=1&amp;b=2")"), std::string::npos) << amp;
}

TEST(UrlPolicy, HttpAndHttpsOnly) {
    using platform::linux_shell::is_openable_url;
    EXPECT_TRUE(is_openable_url("https://example.org/"));
    EXPECT_TRUE(is_openable_url("http://example.org/a?b=c"));
    // Schemes compare without regard to case.
    EXPECT_TRUE(is_openable_url("HTTPS://EXAMPLE.ORG/"));
    EXPECT_FALSE(is_openable_url("file:///etc/passwd"));
    EXPECT_FALSE(is_openable_url("javascript:alert(1)"));
    EXPECT_FALSE(is_openable_url("mailto:a@example.org"));
    EXPECT_FALSE(is_openable_url("/relative/path"));
    EXPECT_FALSE(is_openable_url(""));
    // A permitted scheme is not enough: the space makes the address invalid.
    EXPECT_FALSE(is_openable_url("https://exa mple.org/"));
}

TEST(BridgeScript, StringsAreSafeJavaScriptLiterals) {
    EXPECT_EQ(js_string("1.1.3"), "\"1.1.3\"");
    EXPECT_EQ(js_string("a\"b\\c\nd"), "\"a\\\"b\\\\c\\nd\"");
    // Escaping the opening bracket keeps the text from closing a script element that contains the
    // literal.
    EXPECT_EQ(js_string("</script>"), "\"\\u003c/script>\"");
    // A control character without a short escape takes the four-digit form.
    EXPECT_EQ(js_string(std::string("\x01", 1)), "\"\\u0001\"");
}

TEST(BridgeScript, DefinesTheGlobalBridgeOnTheNamedHandler) {
    std::string script = bridge_script("trellin");
    // Looks for fragments only, so the script's layout can change while these names stay.
    for (const char* piece :
         {"__TRELLIN__", "invoke", "getVersion", "openUrl", "_settle", "messageHandlers[\"trellin\"].postMessage"}) {
        EXPECT_NE(script.find(piece), std::string::npos) << piece;
    }
}

}  // namespace
}  // namespace trellin::about
