// The text helpers' promises: escaping then unescaping gives the text back,
// unescaping never grows the text, and utf8_lossy gives valid UTF-8 that it
// leaves unchanged.
#include "common/utf8.h"
#include "fuzz_check.h"
#include "sonos/soap.h"
#include "sonos/xml_text.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace trellin::sonos;
    const auto input = FUZZ_INPUT(data, size);
    FUZZ_CHECK(html_unescape(xml_escape(input)) == input);
    FUZZ_CHECK(html_unescape(input).size() <= input.size());

    const std::string text = trellin::utf8_lossy(input);
    FUZZ_CHECK(trellin::utf8_lossy(text) == text);
    return 0;
}
