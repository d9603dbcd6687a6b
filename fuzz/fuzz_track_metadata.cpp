// What a player says it plays: a TrackMetaData DIDL-Lite document, and the
// GetPositionInfo, GetMediaInfo and GetCurrentTransportActions replies.
#include "fuzz_check.h"
#include "sonos/track_metadata.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace trellin::sonos;
    const auto input = FUZZ_INPUT(data, size);
    if (auto meta = parse_track_metadata(input); meta && meta->duration) FUZZ_CHECK(meta->duration->count() >= 0);
    if (auto position = parse_position_info(input)) {
        if (position->duration) FUZZ_CHECK(position->duration->count() >= 0);
        if (position->elapsed) FUZZ_CHECK(position->elapsed->count() >= 0);
    }
    (void)parse_media_info(input);
    (void)parse_transport_actions(input);
    (void)source_kind(input);
    return 0;
}
