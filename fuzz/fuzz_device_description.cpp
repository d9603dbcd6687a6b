// A device description document, then the record built from it.
#include "fuzz_check.h"
#include "sonos/discovery.h"

#include <cstdint>
#include <string_view>

// Parses the input as a device description and, if that succeeds, checks that the device built
// from it takes its ip from the URL and its uuid from the UDN.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto info = trellin::sonos::parse_device_description(FUZZ_INPUT(data, size));
    if (info) {
        auto device = trellin::sonos::make_device(*info, "http://192.0.2.7:1400/xml/device_description.xml");
        FUZZ_CHECK(device.ip == "192.0.2.7");
        FUZZ_CHECK(device.uuid == trellin::sonos::without_uuid_prefix(info->UDN));
    }
    return 0;
}
