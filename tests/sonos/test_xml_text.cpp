#include "sonos/xml_text.h"

#include <gtest/gtest.h>

#include <string>

namespace trellin::sonos {
namespace {

struct UnescapeCase {
    std::string input;
    std::string expected;
};

class HtmlUnescape : public ::testing::TestWithParam<UnescapeCase> {};

TEST_P(HtmlUnescape, DecodesOneLevel) { EXPECT_EQ(html_unescape(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlUnescape,
    ::testing::Values(
        UnescapeCase{"", ""}, UnescapeCase{"plain text", "plain text"},
        UnescapeCase{"&amp; &lt; &gt; &quot; &apos;", "& < > \" '"}, UnescapeCase{"a&lt;b&amp;c&gt;", "a<b&c>"},
        // Each reference is decoded once: a second level stays escaped.
        UnescapeCase{"&amp;lt;", "&lt;"}, UnescapeCase{"&amp;#39;", "&#39;"},
        UnescapeCase{"&amp;amp;amp;", "&amp;amp;"}, UnescapeCase{"Michael&amp;apos;s Room", "Michael&apos;s Room"},
        // Numeric references, decimal and hexadecimal, encoded as UTF-8.
        UnescapeCase{"&#39; &#x27; &#X27;", "' ' &#X27;"},
        UnescapeCase{"&#228;&#xE4;&#x20AC;&#x1F600;", "\xC3\xA4\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"},
        UnescapeCase{"&#0039;&#x0000041;", "'A"},
        // References to code points XML does not allow are kept as written.
        UnescapeCase{"&#0;&#xD800;&#x110000;&#1;&#99999999999999999999;",
                     "&#0;&#xD800;&#x110000;&#1;&#99999999999999999999;"},
        // Unknown or malformed references stay.
        UnescapeCase{"&nbsp; &copy; &AMP; &#; &#x; &#12a; &#-1;", "&nbsp; &copy; &AMP; &#; &#x; &#12a; &#-1;"},
        UnescapeCase{"fish & chips; &amp", "fish & chips; &amp"}, UnescapeCase{"&&amp;&", "&&&"},
        UnescapeCase{"&amp&lt;", "&amp<"}, UnescapeCase{"tail &", "tail &"},
        // Raw UTF-8 passes through unchanged.
        UnescapeCase{"K\xC3\xBC"
                     "che &amp; Bad",
                     "K\xC3\xBC"
                     "che & Bad"}));

TEST(HtmlUnescape, LongRunsOfAmpersandsStayLinear) {
    std::string input(200000, '&');
    EXPECT_EQ(html_unescape(input), input);
}

}  // namespace
}  // namespace trellin::sonos
