/*
 * Checks how parse_didl turns DIDL-Lite text into a list of Favorite values, once on captured
 * replies and once on small hand-written documents. The fixture tests go through parse_result,
 * which strips one layer of escaping before parsing, while most ParseDidl tests build plain markup
 * with didl and call the parser directly. The main difficulty is counting escape layers: title and
 * uri come out fully readable, whereas metadata must remain markup that can be parsed again. Tests
 * share no state, and each one asserts that parsing succeeded before it looks at the list.
 */
#include "sonos/favorites.h"

#include "sonos/fixture_file.h"
#include "sonos/soap.h"
#include "sonos/xml_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace trellin::sonos {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// What browse_favorites does with the Result text of a reply.
Result<std::vector<Favorite>> parse_result(const std::string& escaped) { return parse_didl(html_unescape(escaped)); }

// The pointer refers into the given list, so it is valid only while that vector lives unchanged.
// An unknown id gives nullptr, which lets a test assert either presence or absence.
const Favorite* find_id(const std::vector<Favorite>& list, std::string_view id) {
    auto it = std::find_if(list.begin(), list.end(), [&](const Favorite& f) { return f.id == id; });
    return it == list.end() ? nullptr : &*it;
}

// The two literals join into one opening tag; the space at the end of the first piece is what
// separates the attributes.
constexpr const char* kDidlOpen =
    R"(<DIDL-Lite xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/" )"
    R"(xmlns:r="urn:schemas-rinconnetworks-com:metadata-1-0/" xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/">)";

// The items are inserted unescaped, so a caller can pass broken markup on purpose and still have a
// well-formed frame around it.
std::string didl(const std::string& items) { return kDidlOpen + items + "</DIDL-Lite>"; }

// 42 entries minus the three shortcut ids checked below gives the 39 expected.
TEST(FavoritesFixtures, FortyTwoFavoritesWithoutTheThreeShortcuts) {
    auto favorites = parse_result(test::fixture_file("browse_FV2_42favorites_Result-escaped__sonos-plus.txt"));
    ASSERT_TRUE(favorites.has_value()) << favorites.error().message;
    EXPECT_EQ(favorites->size(), 39u);
    for (const char* shortcut : {"FV:2/230", "FV:2/210", "FV:2/292"}) EXPECT_EQ(find_id(*favorites, shortcut), nullptr);
    for (const auto& favorite : *favorites) {
        EXPECT_FALSE(favorite.id.empty());
        EXPECT_FALSE(favorite.uri.empty()) << favorite.id;
        // Metadata starting with a literal "<" shows that the embedded document has been decoded
        // by exactly the layer that hid it.
        EXPECT_THAT(favorite.metadata, StartsWith("<DIDL-Lite")) << favorite.id;
    }
    // First and last ids together pin that the list keeps the order of the document.
    EXPECT_EQ(favorites->front().id, "FV:2/139");
    EXPECT_EQ(favorites->front().title, "1. HERZ KRAFT WERKE (Deluxe Version)");
    EXPECT_EQ(favorites->back().id, "FV:2/180");
}

TEST(FavoritesFixtures, EscapedCharactersInTitlesUrisAndMetadata) {
    auto favorites = parse_result(test::fixture_file("browse_FV2_42favorites_Result-escaped__sonos-plus.txt"));
    ASSERT_TRUE(favorites.has_value()) << favorites.error().message;

    const Favorite* hr3 = find_id(*favorites, "FV:2/103");
    // A fatal assertion, because the lines below dereference the pointer.
    ASSERT_NE(hr3, nullptr);
    EXPECT_EQ(hr3->title, "hr 3 89.3 (Top 40 & Pop Music)");
    EXPECT_EQ(hr3->uri, "x-sonosapi-stream:s57109?sid=254&flags=8224&sn=0");
    // The speaker's own markup, exactly: its escaped "&" stays "&amp;".
    EXPECT_EQ(
        hr3->metadata,
        R"(<DIDL-Lite xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/" )"
        R"(xmlns:r="urn:schemas-rinconnetworks-com:metadata-1-0/" xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/">)"
        R"(<item id="F10092020s57109" parentID="L" restricted="true"><dc:title>hr 3 89.3 (Top 40 &amp; Pop Music)</dc:title>)"
        R"(<upnp:class>object.item.audioItem.audioBroadcast</upnp:class><desc id="cdudn" )"
        R"(nameSpace="urn:schemas-rinconnetworks-com:metadata-1-0/">SA_RINCON65031_</desc></item></DIDL-Lite>)");
    // The metadata is well-formed DIDL-Lite on its own: it parses.
    auto inner = parse_didl(hr3->metadata);
    // Only success is checked, not the contents: the inner item has no res element, so by the
    // parser's own rule it yields no favorite.
    ASSERT_TRUE(inner.has_value()) << inner.error().message;

    const Favorite* blowin = find_id(*favorites, "FV:2/227");
    ASSERT_NE(blowin, nullptr);
    EXPECT_EQ(blowin->title, "Blowin' in the Wind");
    // The title above shows a plain apostrophe while the metadata keeps "&apos;": the title is
    // decoded to its end, the metadata one layer less.
    EXPECT_THAT(blowin->metadata, HasSubstr("Blowin&apos; in the Wind"));

    const Favorite* quoted = find_id(*favorites, "FV:2/143");
    ASSERT_NE(quoted, nullptr);
    // The literal is split after \xA4 because a hex escape takes every hex digit that follows;
    // without the split the "d" and "c" of "dchen" would become part of it.
    EXPECT_EQ(quoted->title,
              "Immer wenn wir uns sehn (\"Das sch\xC3\xB6nste M\xC3\xA4"
              "dchen der Welt\", Soundtrack)");
}

TEST(FavoritesFixtures, SingleFavorite) {
    auto favorites = parse_result(test::fixture_file("browse_FV2_1favorite_Result-escaped__sonos-plus.txt"));
    ASSERT_TRUE(favorites.has_value()) << favorites.error().message;
    ASSERT_EQ(favorites->size(), 1u);
    const Favorite& only = favorites->front();
    // "%3a" stays as it is: entities are decoded in a uri, percent escapes are not.
    EXPECT_THAT(only.uri, StartsWith("x-rincon-cpcontainer:1004206cspotify%3aalbum%3a"));
    EXPECT_THAT(only.uri, HasSubstr("?sid=9&flags=8300&sn=16"));
    EXPECT_THAT(only.metadata, StartsWith("<DIDL-Lite"));
    EXPECT_THAT(only.metadata, HasSubstr("object.container.album.musicAlbum"));
    EXPECT_THAT(only.metadata, HasSubstr("SA_RINCON2311_X_#Svc2311-0-Token"));
}

// Runs the whole path from the raw envelope: parse_soap_value extracts the Result text, and
// parse_result then treats it like a favorites list. Queue entries are items too, so the same
// parser serves both.
TEST(FavoritesFixtures, QueueBrowseReplyOnRealBytes) {
    auto reply = test::fixture_file("browse_Q0-queue_24tracks_raw-envelope__noson.xml");
    auto result = parse_soap_value(reply, "Result");
    ASSERT_TRUE(result.has_value());
    auto items = parse_result(*result);
    ASSERT_TRUE(items.has_value()) << items.error().message;
    ASSERT_EQ(items->size(), 24u);
    EXPECT_EQ(items->front().id, "Q:0/1");
    // Split after \xA9 for the hex-escape reason: "d" would otherwise be read as another digit.
    EXPECT_EQ(items->front().title,
              "Trois Gymnop\xC3\xA9"
              "dies : Gymnop\xC3\xA9"
              "die No. 1");
    EXPECT_THAT(items->front().uri, StartsWith("x-file-cifs://bart/share/music/FLAC/Erik%20Satie/%c5%92uvres"));
    EXPECT_EQ(items->back().id, "Q:0/24");
    EXPECT_EQ(items->back().uri, "x-sonos-http:tr-flac%3a556318032.flac?sid=2&flags=8224&sn=5");
    EXPECT_EQ(items->back().metadata, "");  // queue items carry no resMD
}

// Four items drop out, each for one reason: empty id, missing id, empty res, missing res. A and B
// stay, and the attribute on B's res makes no difference.
TEST(ParseDidl, ItemsWithoutIdOrResourceAreLeftOut) {
    auto favorites =
        parse_didl(didl(R"(<item id="A"><dc:title>One</dc:title><res>x-uri:1</res></item>)"
                        R"(<item id=""><dc:title>Empty id</dc:title><res>x-uri:2</res></item>)"
                        R"(<item><dc:title>No id</dc:title><res>x-uri:3</res></item>)"
                        R"(<item id="S"><dc:title>Shortcut</dc:title><res></res><r:type>shortcut</r:type></item>)"
                        R"(<item id="T"><dc:title>No res at all</dc:title></item>)"
                        R"(<item id="B"><dc:title>Two</dc:title><res protocolInfo="x:*:*:*">x-uri:4</res></item>)"));
    ASSERT_TRUE(favorites.has_value()) << favorites.error().message;
    EXPECT_THAT(*favorites, ElementsAre(Favorite{"A", "One", "x-uri:1", ""}, Favorite{"B", "Two", "x-uri:4", ""}));
}

// The outer res comes after the nested item, so the parser has to find its way back to A. With two
// levels of nesting, a simple inside/outside flag would be reset by the first closing tag and
// x-outer would be lost or credited wrongly.
TEST(ParseDidl, NestedItemIsSkippedAndTheOuterKept) {
    auto favorites = parse_didl(didl(
        R"(<item id="A"><dc:title>Outer</dc:title>)"
        R"(<item id="N"><dc:title>Inner</dc:title><res>x-inner</res><item id="NN"><res>x-deeper</res></item></item>)"
        R"(<res>x-outer</res></item>)"
        R"(<item id="B"><dc:title>Next</dc:title><res>x-next</res></item>)"));
    ASSERT_TRUE(favorites.has_value()) << favorites.error().message;
    EXPECT_THAT(*favorites, ElementsAre(Favorite{"A", "Outer", "x-outer", ""}, Favorite{"B", "Next", "x-next", ""}));
}

// E opens and closes in one tag. If it left the parser inside an item, A would count as nested and
// vanish.
TEST(ParseDidl, SelfClosingItemMakesNoFavorite) {
    auto favorites = parse_didl(didl(R"(<item id="E"/><item id="A"><res>x-a</res></item>)"));
    ASSERT_TRUE(favorites.has_value());
    EXPECT_THAT(*favorites, ElementsAre(Field(&Favorite::id, "A")));
}

// The title is collected in pieces: "Rock ", then "& Roll" after the comment, then " 'n' more"
// after the processing instruction, and finally the text of the second title element. Decimal and
// hexadecimal character references both become an apostrophe.
TEST(ParseDidl, TextPiecesAreJoinedAndOnlyTextCounts) {
    auto favorites =
        parse_didl(didl("\n  <item id=\"A\">\n"
                        "    <dc:title>Rock <!-- a comment -->&amp; Roll<?pi ignored?> &#39;n&#x27; more</dc:title>\n"
                        "    <res> x-uri:with spaces </res>\n"
                        "    <upnp:title>other prefix</upnp:title>\n"
                        "  </item>\n"));
    ASSERT_TRUE(favorites.has_value()) << favorites.error().message;
    ASSERT_EQ(favorites->size(), 1u);
    // Any prefix: both title elements count, in order; text is not trimmed.
    EXPECT_EQ((*favorites)[0].title, "Rock & Roll 'n' moreother prefix");
    EXPECT_EQ((*favorites)[0].uri, " x-uri:with spaces ");
}

TEST(ParseDidl, TitleWithMarkupCharactersParses) {
    // As the reply carries it: the title's "<" and "&" are escaped twice.
    std::string result =
        "&lt;DIDL-Lite&gt;&lt;item id=&quot;FV:2/1&quot;&gt;"
        "&lt;dc:title&gt;Kids&amp;apos; &amp;lt;Songs&amp;gt; &amp;amp; more&lt;/dc:title&gt;"
        "&lt;res&gt;x-sonosapi-stream:s1?sid=254&amp;amp;flags=8224&lt;/res&gt;"
        "&lt;r:resMD&gt;&amp;lt;DIDL-Lite&amp;gt;&amp;lt;dc:title&amp;gt;Kids&amp;amp;apos; "
        "&amp;amp;lt;Songs&amp;amp;gt;&amp;lt;/dc:title&amp;gt;&amp;lt;/DIDL-Lite&amp;gt;&lt;/r:resMD&gt;"
        "&lt;/item&gt;&lt;/DIDL-Lite&gt;";
    // Traced for the title: "&amp;lt;Songs" becomes "&lt;Songs" in html_unescape and "<Songs" in
    // the parser. The metadata starts one layer deeper, as "&amp;amp;lt;Songs", and therefore ends
    // as "&lt;Songs".
    auto favorites = parse_result(result);
    ASSERT_TRUE(favorites.has_value()) << favorites.error().message;
    ASSERT_EQ(favorites->size(), 1u);
    EXPECT_EQ((*favorites)[0].title, "Kids' <Songs> & more");
    EXPECT_EQ((*favorites)[0].uri, "x-sonosapi-stream:s1?sid=254&flags=8224");
    EXPECT_EQ((*favorites)[0].metadata, "<DIDL-Lite><dc:title>Kids&apos; &lt;Songs&gt;</dc:title></DIDL-Lite>");
}

// Item B shows two more rules: resMD counts without a prefix, and a CDATA section adds nothing to
// the text. Unlike titles, repeated resMD elements are not joined.
TEST(ParseDidl, ResMdIsTheDecodedTextOfItsElement) {
    auto favorites = parse_didl(didl(
        R"(<item id="A"><res>x-a</res><r:resMD>first</r:resMD><r:resMD>&lt;DIDL-Lite&gt;a &amp;amp; b&lt;/DIDL-Lite&gt;</r:resMD></item>)"
        R"(<item id="B"><res>x-b</res><resMD><![CDATA[ignored]]>kept</resMD></item>)"));
    ASSERT_TRUE(favorites.has_value()) << favorites.error().message;
    ASSERT_EQ(favorites->size(), 2u);
    EXPECT_EQ((*favorites)[0].metadata, "<DIDL-Lite>a &amp; b</DIDL-Lite>");  // the last one replaces the first
    EXPECT_EQ((*favorites)[1].metadata, "kept");
}

// The prefix matters for item, although it does not for title: x:item is passed over. The text of
// a container or of stray elements must not leak into A, which follows them.
TEST(ParseDidl, ElementsOutsideItemsAndOtherNamesAreIgnored) {
    auto favorites = parse_didl(
        didl(R"(<dc:title>stray</dc:title><res>stray</res>)"
             R"(<container id="C"><dc:title>A container</dc:title><res>x-c</res></container>)"
             R"(<x:item id="P"><res>x-p</res></x:item>)"
             R"(<item id="A"><dc:title>Kept</dc:title><res>x-a</res><r:description>desc</r:description></item>)"));
    ASSERT_TRUE(favorites.has_value()) << favorites.error().message;
    EXPECT_THAT(*favorites, ElementsAre(Favorite{"A", "Kept", "x-a", ""}));
}

// A document without items is a success with an empty list; an empty string is an error, as it
// holds no document.
TEST(ParseDidl, EmptyListAndErrors) {
    auto empty = parse_didl(didl(""));
    ASSERT_TRUE(empty.has_value());
    EXPECT_THAT(*empty, IsEmpty());

    for (std::string bad : {
             // Spelled as std::string because all elements of the braced list must have one type
             // for it to be deduced.
             std::string(""),
             didl(R"(<item id="A"><dc:title>x</dc:titel><res>x-a</res></item>)"),     // mismatched
             didl(R"(<item id="A"><res>x-a</res>)"),                                  // unclosed
             didl(R"(<item id="A"><dc:title>a < b</dc:title><res>x</res></item>)"),   // raw "<"
             didl(R"(<item id="A"><dc:title>&nbsp;</dc:title><res>x</res></item>)"),  // unknown entity
             didl(R"(<item id="A"><res>x-a</res></item>)") + "<trailing/>",
         }) {
        // The input is printed on failure, since the loop gives no other hint which case it was.
        EXPECT_FALSE(parse_didl(bad).has_value()) << bad;
    }
    // "item" against "items": a name that merely begins the same is still a mismatch, and the
    // message says so.
    auto mismatched = parse_didl(didl(R"(<item id="A"></items>)"));
    ASSERT_FALSE(mismatched.has_value());
    EXPECT_THAT(mismatched.error().message, HasSubstr("mismatched tag"));
}

}  // namespace
}  // namespace trellin::sonos
