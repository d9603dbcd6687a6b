// A SOAP reply body: values, transport state, and the fault with its code,
// through the same step the client uses (status outside 2xx, invalid UTF-8).
#include "common/utf8.h"
#include "fuzz_check.h"
#include "sonos/http_client.h"
#include "sonos/playback.h"
#include "sonos/soap.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace trellin::sonos;
    const auto input = FUZZ_INPUT(data, size);
    for (std::string_view element : {"CurrentVolume", "CurrentTransportState", "ZoneGroupState", "Result"}) {
        if (auto value = parse_soap_value(input, element)) FUZZ_CHECK(value->size() < size);
    }
    if (auto state = parse_soap_value(input, "CurrentTransportState")) (void)parse_transport_state(*state);
    (void)parse_soap_fault(input);

    auto ok = soap_reply_to_result("Play", HttpResponse{200, std::string(input)});
    FUZZ_CHECK(ok.has_value());
    FUZZ_CHECK(trellin::utf8_lossy(*ok) == *ok);
    auto failed = soap_reply_to_result("Play", HttpResponse{500, std::string(input)});
    FUZZ_CHECK(!failed.has_value());
    FUZZ_CHECK(failed.error().kind == trellin::ErrorKind::upnp_fault ||
               failed.error().kind == trellin::ErrorKind::http_status);
    return 0;
}
