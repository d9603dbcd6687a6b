// Pure text operations of the SOAP doorway and the action table's conversions.
#include "sonos/http_client.h"
#include "sonos/playback.h"
#include "sonos/soap.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace trellin::sonos {
namespace {

struct EscapeCase {
    std::string in;
    std::string out;
};

class XmlEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(XmlEscape, ReplacesAmpersandAndAngleBracketsOnly) { EXPECT_EQ(xml_escape(GetParam().in), GetParam().out); }

// Text is escaped whatever it already holds: "&amp;" becomes "&amp;amp;", so escaping a value
// twice changes it. Quotes stay as they are, which XML allows in element text, and the two UTF-8
// bytes C3 A9 pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlEscape,
    ::testing::Values(EscapeCase{"a<b&c>", "a&lt;b&amp;c&gt;"}, EscapeCase{"\"'\"'", "\"'\"'"}, EscapeCase{"", ""},
                      EscapeCase{"&amp;", "&amp;amp;"}, EscapeCase{"&lt;", "&amp;lt;"},
                      EscapeCase{"<<>>", "&lt;&lt;&gt;&gt;"},
                      EscapeCase{"<DIDL-Lite xmlns=\"urn:x\"><dc:title>R&amp;B</dc:title></DIDL-Lite>",
                                 "&lt;DIDL-Lite xmlns=\"urn:x\"&gt;&lt;dc:title&gt;R&amp;amp;B&lt;/dc:title&gt;"
                                 "&lt;/DIDL-Lite&gt;"},
                      EscapeCase{"Caf\xC3\xA9", "Caf\xC3\xA9"}));

// The result of build_envelope is compared byte for byte with this head, the action element and
// kTail, so a blank or line break added by the builder fails the cases below.
constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>";
constexpr std::string_view kTail = "</s:Body></s:Envelope>";

// One call of build_envelope and the part of its result that varies. The name becomes the test's
// suffix, so it must be unique and made of letters and digits.
struct EnvelopeCase {
    std::string name;
    std::string service;
    std::string action;
    SoapArgs args;
    std::string action_element;
};

class BuildEnvelope : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(BuildEnvelope, IsOneLineInArgumentOrder) {
    const auto& c = GetParam();
    EXPECT_EQ(build_envelope(c.service, c.action, c.args), std::string(kHead) + c.action_element + std::string(kTail));
}

// The arguments behave as a list, not a map: Zeta, Alpha, Mid keep that order, and Item may come
// twice. An empty value still gives an opening and a closing tag. Values go in as they are, with
// "&lt;already&gt;" not escaped again, so a caller must run xml_escape on raw text first.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildEnvelope,
    ::testing::Values(EnvelopeCase{"Play",
                                   "urn:schemas-upnp-org:service:AVTransport:1",
                                   "Play",
                                   {{"InstanceID", "0"}, {"Speed", "1"}},
                                   "<u:Play xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">"
                                   "<InstanceID>0</InstanceID><Speed>1</Speed></u:Play>"},
                      EnvelopeCase{"NoArguments",
                                   "urn:schemas-upnp-org:service:ZoneGroupTopology:1",
                                   "GetZoneGroupState",
                                   {},
                                   "<u:GetZoneGroupState xmlns:u=\"urn:schemas-upnp-org:service:ZoneGroupTopology:1\">"
                                   "</u:GetZoneGroupState>"},
                      EnvelopeCase{"OrderKeptNotSorted",
                                   "urn:x:1",
                                   "A",
                                   {{"Zeta", "1"}, {"Alpha", "2"}, {"Mid", "3"}},
                                   "<u:A xmlns:u=\"urn:x:1\"><Zeta>1</Zeta><Alpha>2</Alpha><Mid>3</Mid></u:A>"},
                      EnvelopeCase{
                          "RepeatedName",
                          "urn:x:1",
                          "A",
                          {{"Item", "first"}, {"Other", ""}, {"Item", "second"}},
                          "<u:A xmlns:u=\"urn:x:1\"><Item>first</Item><Other></Other><Item>second</Item></u:A>"},
                      EnvelopeCase{"ValuesVerbatim",
                                   "urn:x:1",
                                   "A",
                                   {{"V", "&lt;already&gt; \"q\""}},
                                   "<u:A xmlns:u=\"urn:x:1\"><V>&lt;already&gt; \"q\"</V></u:A>"}),
    [](const auto& info) { return info.param.name; });

// The value is nullopt when nothing is found, while an element that is present but has no text
// gives an empty string; the two must stay apart.
struct ValueCase {
    std::string name;
    std::string reply;
    std::string element;
    std::optional<std::string> value;
};

class ParseSoapValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ParseSoapValue, FirstMatchWins) {
    const auto& c = GetParam();
    EXPECT_EQ(parse_soap_value(c.reply, c.element), c.value);
}

// The lookup is a text search, not an XML parse: the Prefixed reply leaves its response element
// open and is still read. The value ends at the first closing tag of whatever name, so nested
// markup is cut short, while escaped markup comes out whole. An unprefixed tag is preferred even
// when it stands later in the reply; the prefixed one counts when the plain one is missing or
// unclosed, hence "7". Attributes, different case or a longer name such as MaxCurrentVolume give
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSoapValue,
    ::testing::Values(
        ValueCase{"Plain", "<s:Body><CurrentVolume>25</CurrentVolume></s:Body>", "CurrentVolume", "25"},
        ValueCase{"Prefixed", "<u:GetVolumeResponse><u:CurrentVolume>25</u:CurrentVolume>", "CurrentVolume", "25"},
        ValueCase{"BlanksKept", "<CurrentVolume> 25 </CurrentVolume>", "CurrentVolume", " 25 "},
        ValueCase{"Empty", "<CurrentVolume></CurrentVolume>", "CurrentVolume", ""},
        ValueCase{"Missing", "<CurrentMute>1</CurrentMute>", "CurrentVolume", std::nullopt},
        ValueCase{"EmptyReply", "", "CurrentVolume", std::nullopt},
        ValueCase{"CutAtFirstClosingTag", "<Result><DIDL-Lite><item>x</item></DIDL-Lite></Result>", "Result",
                  "<DIDL-Lite><item>x"},
        ValueCase{"EscapedWhole", "<Result>&lt;DIDL-Lite&gt;&lt;/DIDL-Lite&gt;</Result>", "Result",
                  "&lt;DIDL-Lite&gt;&lt;/DIDL-Lite&gt;"},
        ValueCase{"FirstOfTwo", "<A>1</A><A>2</A>", "A", "1"},
        ValueCase{"PlainBeforePrefixed", "<u:A>prefixed</u:A><A>plain</A>", "A", "plain"},
        ValueCase{"CaseSensitive", "<currentvolume>5</currentvolume>", "CurrentVolume", std::nullopt},
        ValueCase{"AttributesNotFound", "<CurrentVolume val=\"1\">5</CurrentVolume>", "CurrentVolume", std::nullopt},
        ValueCase{"OpeningWithoutClosing", "<A>never closed", "A", std::nullopt},
        ValueCase{"PlainUnclosedFallsBackToPrefixed", "<u:A>7</u:A><A>open", "A", "7"},
        ValueCase{"SuffixOfLongerNameMatches", "<u:MaxCurrentVolume>9</u:MaxCurrentVolume>", "CurrentVolume",
                  std::nullopt},
        ValueCase{"NotUnescaped", "<A>R&amp;B</A>", "A", "R&amp;B"}),
    [](const auto& info) { return info.param.name; });

struct I32Case {
    std::string text;
    std::optional<std::int32_t> value;
};

class ParseI32 : public ::testing::TestWithParam<I32Case> {};

TEST_P(ParseI32, IsStrict) { EXPECT_EQ(parse_i32(GetParam().text), GetParam().value); }

// One optional sign, then digits up to the end of the text; a blank, a second sign, a fraction or
// "0x10" gives nothing. Leading zeros stay decimal. 2147483647 is taken and 2147483648 is refused
// rather than wrapped. No volume range applies here, as 150 shows, so a caller has to check that
// itself.
INSTANTIATE_TEST_SUITE_P(Cases, ParseI32,
                         ::testing::Values(I32Case{"25", 25}, I32Case{"+7", 7}, I32Case{"-3", -3}, I32Case{"0", 0},
                                           I32Case{"007", 7}, I32Case{"150", 150}, I32Case{"2147483647", 2147483647},
                                           I32Case{"-2147483648", INT32_MIN}, I32Case{"2147483648", std::nullopt},
                                           I32Case{"99999999999", std::nullopt}, I32Case{"7 ", std::nullopt},
                                           I32Case{" 7", std::nullopt}, I32Case{"", std::nullopt},
                                           I32Case{"+", std::nullopt}, I32Case{"-", std::nullopt},
                                           I32Case{"+-5", std::nullopt}, I32Case{"--5", std::nullopt},
                                           I32Case{"++5", std::nullopt}, I32Case{"5x", std::nullopt},
                                           I32Case{"1.5", std::nullopt}, I32Case{"0x10", std::nullopt}));

// An empty string is a success here, not a missing result, and a body that is no envelope passes
// through unchecked.
TEST(SoapReply, SuccessStatusGivesTheBodyEvenWhenEmpty) {
    EXPECT_EQ(soap_reply_to_result("Play", {204, ""}), std::string());
    EXPECT_EQ(soap_reply_to_result("Play", {200, "not an envelope"}), std::string("not an envelope"));
}

TEST(SoapReply, ErrorStatusCarriesActionStatusReasonAndBody) {
    auto fault = soap_reply_to_result("Play", {500, "<errorCode>701</errorCode>"});
    ASSERT_FALSE(fault);
    EXPECT_EQ(fault.error().message, "SOAP Play failed (500 Internal Server Error): <errorCode>701</errorCode>");

    auto empty = soap_reply_to_result("Pause", {500, ""});
    ASSERT_FALSE(empty);
    EXPECT_TRUE(empty.error().message.ends_with("Internal Server Error): "));

    // A redirect is reported as a failure with its own status and reason; the empty body leaves
    // the message ending in a colon and a blank.
    auto redirect = soap_reply_to_result("Pause", {302, ""});
    ASSERT_FALSE(redirect);
    EXPECT_EQ(redirect.error().message, "SOAP Pause failed (302 Found): ");
}

// TRELLIN_FIXTURES names the fixture directory; without it the path is relative to the working
// directory. A file that cannot be opened gives an empty string, not an error, which the "fixture
// missing" check in the fault test catches.
std::string fixture_text(const char* name) {
    const char* dir = std::getenv("TRELLIN_FIXTURES");
    std::ifstream in(std::string(dir ? dir : "tests/fixtures") + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string fault_body(std::string_view detail) {
    return fmt::format(
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<s:Body><s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring>"
        "<detail>{}</detail></s:Fault></s:Body></s:Envelope>",
        detail);
}

// The code is read from the fault's own element, never from anywhere in the text.
TEST(SoapReply, FaultsAreTypedByTheirUpnpErrorCode) {
    // The meaning of code depends on kind: for upnp_fault it is the errorCode, or 0 when none can
    // be read; for http_status it is the HTTP status.
    struct Case {
        const char* name;
        unsigned status;
        std::string body;
        ErrorKind kind;
        int code;
    };
    // The near misses matter most here. "70l" ends in a letter, so it is neither 70 nor the 701 of
    // the errorDescription beside it, and the code is 0. The blanks around 402 are dropped,
    // although parse_i32 by itself refuses them. A 500 whose page merely mentions 701 is no fault
    // and keeps code 500.
    const Case cases[] = {
        {"701 capture", 500, fixture_text("soap_fault_701_Browse-no-such-object__SoCo-test-comment.xml"),
         ErrorKind::upnp_fault, 701},
        {"800 capture", 500, fixture_text("soap_fault_800_DestroyAlarm__sonos-api-docs.xml"), ErrorKind::upnp_fault,
         800},
        {"714", 500,
         fault_body("<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>714</errorCode></UPnPError>"),
         ErrorKind::upnp_fault, 714},
        {"402 with spaces", 500,
         fault_body("<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode> 402\n</errorCode></UPnPError>"),
         ErrorKind::upnp_fault, 402},
        {"fault without errorCode", 500, fault_body(""), ErrorKind::upnp_fault, 0},
        {"non-numeric errorCode", 500,
         fault_body("<UPnPError><errorCode>70l</errorCode><errorDescription>701</errorDescription></UPnPError>"),
         ErrorKind::upnp_fault, 0},
        {"non-fault 500 mentioning 701", 500, "<html>Error 701 at http://10.0.0.701/</html>", ErrorKind::http_status,
         500},
        {"403", 403, "", ErrorKind::http_status, 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An unread fixture is an empty body with status 500, while the 403 case is empty on
        // purpose; the status tells the two apart.
        ASSERT_FALSE(c.body.empty() && c.status == 500) << "fixture missing";
        auto reply = soap_reply_to_result("Play", {c.status, c.body});
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().kind, c.kind);
        EXPECT_EQ(reply.error().code, c.code);
        EXPECT_TRUE(reply.error().message.starts_with("SOAP Play failed (")) << reply.error().message;
    }
}

TEST(TransportStateText, RoundTripsAndUnknownTextIsOther) {
    using enum TransportState;
    // The value unknown belongs to the literal text "UNKNOWN"; other is what parsing gives for the
    // texts further down that are not in this table.
    const std::pair<const char*, TransportState> names[] = {{"PLAYING", playing},
                                                            {"PAUSED_PLAYBACK", paused_playback},
                                                            {"STOPPED", stopped},
                                                            {"TRANSITIONING", transitioning},
                                                            {"UNKNOWN", unknown}};
    for (const auto& [text, state] : names) EXPECT_EQ(parse_transport_state(text), state) << text;
    // The match is exact: lower case, a trailing blank and the empty string fall to other, and so
    // does NO_MEDIA_PRESENT.
    for (const char* text : {"NO_MEDIA_PRESENT", "playing", "PLAYING ", ""}) {
        EXPECT_EQ(parse_transport_state(text), other) << text;
    }
}

TEST(SoapReply, InvalidUtf8InTheBodyIsReplaced) {
    const std::string kFffd = "\xEF\xBF\xBD";
    // E9 is an accented e in Latin-1, but in UTF-8 it opens a three-byte sequence, and neither "s"
    // nor the end of the text continues it. Each stray byte becomes one U+FFFD and the letters
    // around it stay.
    EXPECT_EQ(soap_reply_to_result("A", {200, "R\xE9sum\xE9"}), "R" + kFffd + "sum" + kFffd);
}

TEST(ReasonPhrase, StandardPhrasesAndUnknown) {
    EXPECT_EQ(reason_phrase(200), "OK");
    EXPECT_EQ(reason_phrase(403), "Forbidden");
    EXPECT_EQ(reason_phrase(404), "Not Found");
    EXPECT_EQ(reason_phrase(500), "Internal Server Error");
    EXPECT_EQ(reason_phrase(503), "Service Unavailable");
    // 299 lies in the success range and still has no phrase: a code that is not known gives an
    // empty string, not the phrase of its class.
    EXPECT_EQ(reason_phrase(299), "");
    EXPECT_EQ(reason_phrase(0), "");
    EXPECT_EQ(reason_phrase(999), "");
}

}  // namespace
}  // namespace trellin::sonos
