// The added speakers file's text. What parses must save and read back the
// same, and every address in it must read as itself: it goes into URLs.
#include "config/added_speakers.h"
#include "fuzz_check.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace trellin::config;
    const std::string_view text = FUZZ_INPUT(data, size);
    if (auto address = parse_speaker_address(text)) {
        FUZZ_CHECK(address->text.find_first_of(":/?#@[]% \r\n\t\\") == std::string::npos);
        auto again = parse_speaker_address(address->text);
        FUZZ_CHECK(again.has_value() && *again == *address);
    }
    auto addresses = parse_added_speakers(text);
    if (!addresses) return 0;
    auto again = parse_added_speakers(serialize_added_speakers(*addresses));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *addresses);
    return 0;
}
