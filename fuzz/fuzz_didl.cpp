// DIDL-Lite favorites: as a document, and as the Browse Result of a SOAP reply.
#include "fuzz_check.h"
#include "sonos/favorites.h"
#include "sonos/soap.h"
#include "sonos/xml_text.h"

#include <cstdint>
#include <string_view>

namespace {

void check(const trellin::Result<std::vector<trellin::sonos::Favorite>>& favorites) {
    if (!favorites) return;
    for (const auto& favorite : *favorites) FUZZ_CHECK(!favorite.id.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = FUZZ_INPUT(data, size);
    check(trellin::sonos::parse_didl(input));
    if (auto result = trellin::sonos::parse_soap_value(input, "Result")) {
        check(trellin::sonos::parse_didl(trellin::sonos::html_unescape(*result)));
    }
    return 0;
}
