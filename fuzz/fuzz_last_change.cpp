// UPnP event bodies: the property set of a NOTIFY, and the LastChange
// document inside it (with the track's DIDL-Lite inside that). And an
// AVTransport event whose track metadata is the input: the event's other
// variables read as they do without it.
#include "escaped_garbage.h"
#include "fuzz_check.h"
#include "sonos/event_body.h"
#include "sonos/event_changes.h"
#include "sonos/track_metadata.h"

#include <cstdint>
#include <string_view>

// The same bytes are tried at three depths, since random input seldom gets through the outer
// layers to the inner parsers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace trellin::sonos;
    const auto input = FUZZ_INPUT(data, size);
    // Each step runs only if the layer around it parsed. The track's metadata is parsed for its
    // own sake: getting through it without a crash is the check.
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

    // All but the metadata is fixed, so the checks below can name exact values. The title's
    // ampersand is escaped twice: &amp;amp; becomes &amp; when the attribute is read, and & when
    // the DIDL-Lite inside is.
    const PropertySet event{
        {"LastChange",
         "<Event xmlns=\"urn:schemas-upnp-org:metadata-1-0/AVT/\" "
         "xmlns:r=\"urn:schemas-rinconnetworks-com:metadata-1-0/\">"
         "<InstanceID val=\"0\"><TransportState val=\"PLAYING\"/><CurrentTrackURI val=\"x-file-cifs://nas/a.flac\"/>"
         "<CurrentTrackDuration val=\"0:03:22\"/><CurrentTrackMetaData val=\"" +
             escaped_garbage(input) +
             "\"/><AVTransportURI val=\"x-rincon-queue:RINCON_1#0\"/>"
             "<r:EnqueuedTransportURIMetaData val=\"&lt;DIDL-Lite&gt;&lt;item&gt;&lt;dc:title&gt;Radio &amp;amp; Co"
             "&lt;/dc:title&gt;&lt;/item&gt;&lt;/DIDL-Lite&gt;\"/>"
             "<CurrentTransportActions val=\"Set, Play, Stop, Pause, Next, Previous\"/></InstanceID></Event>"}};
    auto transport = parse_transport_change(event);
    FUZZ_CHECK(transport.has_value());
    FUZZ_CHECK(transport->state && transport->state->text == "PLAYING");
    // Set, Play, Stop and Pause are listed too; they must leave the other fields at their
    // defaults.
    FUZZ_CHECK(transport->actions == (TransportActions{.next = true, .previous = true}));
    FUZZ_CHECK(transport->track.has_value());
    FUZZ_CHECK(transport->track->position.track_uri == "x-file-cifs://nas/a.flac");
    // 0:03:22 is 3 * 60 + 22 = 202 seconds.
    FUZZ_CHECK(transport->track->position.duration == std::chrono::milliseconds(202000));
    FUZZ_CHECK(transport->track->media.current_uri == "x-rincon-queue:RINCON_1#0");
    FUZZ_CHECK(transport->track->media.title == "Radio & Co");
    return 0;
}
