// UPnP event bodies: the property set of a NOTIFY, and the LastChange
// document inside it (with the track's DIDL-Lite inside that).
#include "fuzz_check.h"
#include "sonos/event_body.h"
#include "sonos/track_metadata.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace trellin::sonos;
    const auto input = FUZZ_INPUT(data, size);
    if (auto set = parse_property_set(input)) {
        for (const auto& [name, value] : *set) FUZZ_CHECK(!name.empty());
        if (const std::string* last_change = find_property(*set, "LastChange")) {
            if (auto change = parse_last_change(*last_change)) {
                if (const std::string* track = find_variable(*change, "CurrentTrackMetaData")) {
                    (void)parse_track_metadata(*track);
                }
            }
        }
    }
    if (auto change = parse_last_change(input)) {
        for (const auto& [name, value] : *change) FUZZ_CHECK(!name.empty());
    }
    return 0;
}
