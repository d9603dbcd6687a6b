// A SOAP reply body: values, transport state, and the fault with its code,
// through the same step the client uses (status outside 2xx, invalid UTF-8).
// And one metadata field of an accepted reply filled with the input: the
// reply's other fields read as they do without it.
#include "common/utf8.h"
#include "escaped_garbage.h"
#include "fuzz_check.h"
#include "sonos/http_client.h"
#include "sonos/playback.h"
#include "sonos/soap.h"
#include "sonos/track_metadata.h"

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

    const std::string garbage = escaped_garbage(input);
    auto media = parse_media_info(
        "<s:Envelope><s:Body><u:GetMediaInfoResponse><NrTracks>1</NrTracks><MediaDuration>NOT_IMPLEMENTED"
        "</MediaDuration><CurrentURI>x-sonosapi-stream:s1?sid=254&amp;flags=32</CurrentURI><CurrentURIMetaData>" +
        garbage +
        "</CurrentURIMetaData><NextURI></NextURI><PlayMedium>NETWORK</PlayMedium>"
        "</u:GetMediaInfoResponse></s:Body></s:Envelope>");
    FUZZ_CHECK(media.has_value());
    FUZZ_CHECK(media->current_uri == "x-sonosapi-stream:s1?sid=254&flags=32");
    auto position = parse_position_info(
        "<s:Envelope><s:Body><u:GetPositionInfoResponse><Track>1</Track><TrackDuration>0:03:22</TrackDuration>"
        "<TrackMetaData>" +
        garbage +
        "</TrackMetaData><TrackURI>x-file-cifs://nas/Music/a%20b.flac</TrackURI>"
        "<RelTime>0:00:00</RelTime></u:GetPositionInfoResponse></s:Body></s:Envelope>");
    FUZZ_CHECK(position.has_value());
    FUZZ_CHECK(position->track_uri == "x-file-cifs://nas/Music/a%20b.flac");
    FUZZ_CHECK(position->duration == std::chrono::milliseconds(202000));
    return 0;
}
