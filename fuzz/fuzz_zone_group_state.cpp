// The zone group state: as a document, and as the program meets it (the value
// of <ZoneGroupState> in a SOAP reply, unescaped once).
#include "fuzz_check.h"
#include "sonos/soap.h"
#include "sonos/topology.h"
#include "sonos/xml_text.h"

#include <cstdint>
#include <string_view>

namespace {

void check(const trellin::Result<trellin::sonos::Topology>& topology) {
    if (!topology) return;
    for (const auto& group : *topology) {
        FUZZ_CHECK(!group.members.empty());
        // The coordinator member is one of the group's visible members.
        bool found = false;
        for (const auto& member : group.members) found |= member == group.coordinator_member;
        FUZZ_CHECK(found);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = FUZZ_INPUT(data, size);
    check(trellin::sonos::parse_topology(input));
    if (auto state = trellin::sonos::parse_soap_value(input, "ZoneGroupState")) {
        check(trellin::sonos::parse_topology(trellin::sonos::html_unescape(*state)));
    }
    return 0;
}
