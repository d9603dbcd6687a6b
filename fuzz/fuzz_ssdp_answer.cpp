// An SSDP answer datagram as the search reads it: its LOCATION, then the host
// a description request would go to.
#include "common/utf8.h"
#include "fuzz_check.h"
#include "sonos/discovery.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = trellin::utf8_lossy(FUZZ_INPUT(data, size));
    if (auto location = trellin::sonos::extract_location(text)) {
        FUZZ_CHECK(location->size() <= text.size());
        FUZZ_CHECK(text.find(*location) != std::string::npos);
        const std::string host = trellin::sonos::url_host(*location);
        FUZZ_CHECK(host.size() <= location->size());
    }
    return 0;
}
