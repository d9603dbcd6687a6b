/*
 * Runs a table of byte strings through utf8_lossy: one parameterized test body checks every row,
 * and gtest registers each row as a test of its own. The rows cover valid text, stray and cut-off
 * bytes, and sequences that UTF-8 forbids.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

namespace trellin {
namespace {

// The number of these marks is what the rows are about. E2 82 is a correct start of a three-byte
// sequence, so the cut-off pair gets one mark; C0 can never start a sequence, so C0 AF gets two.
const std::string kFffd = "\xEF\xBF\xBD";

struct Utf8Case {
    std::string name;
    std::string in;
    std::string out;
};

class Utf8Lossy : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Lossy, KeepsValidTextAndMarksEachMaximalInvalidSubpart) {
    const auto& c = GetParam();
    EXPECT_EQ(utf8_lossy(c.in), c.out);
    // A second pass must not touch the marks that the first one put in.
    EXPECT_EQ(utf8_lossy(c.out), c.out) << "valid text comes back unchanged";
}

// Some literals are split because a hex escape takes in every hex digit after it, so \xBC followed
// directly by c would read as one escape. The Nul row passes a length of 3, or the string would
// end after the a.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Lossy,
                         ::testing::Values(Utf8Case{"Empty", "", ""}, Utf8Case{"Ascii", "<a>b</a>", "<a>b</a>"},
                                           Utf8Case{"ValidMultibyte",
                                                    "K\xC3\xBC"
                                                    "che \xE2\x82\xAC \xF0\x9F\x8E\xB5",
                                                    "K\xC3\xBC"
                                                    "che \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
                                           Utf8Case{"Nul", std::string("a\0b", 3), std::string("a\0b", 3)},
                                           Utf8Case{"Latin1Byte", "Caf\xE9!", "Caf" + kFffd + "!"},
                                           Utf8Case{"InvalidLead",
                                                    "a\xFF"
                                                    "b",
                                                    "a" + kFffd + "b"},
                                           Utf8Case{"LoneContinuation",
                                                    "a\x80"
                                                    "b",
                                                    "a" + kFffd + "b"},
                                           Utf8Case{"TruncatedAtEnd", "a\xE2\x82", "a" + kFffd},
                                           Utf8Case{"TruncatedInMiddle", "\xE2\x82z", kFffd + "z"},
                                           Utf8Case{"Overlong", "\xC0\xAF", kFffd + kFffd},
                                           Utf8Case{"OverlongThreeBytes", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
                                           Utf8Case{"Surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
                                           Utf8Case{"AboveMax", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
                                           Utf8Case{"LargestCodePoint", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace trellin
