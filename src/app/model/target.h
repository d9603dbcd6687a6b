#pragma once
// A controllable target: a group of speakers playing together, or one speaker.
#include <string>
#include <vector>

namespace trellin::app {

struct MemberInfo {
    std::string uuid;  // without "uuid:"
    std::string name;  // room name
    std::string ip;    // volume and mute of the target go to each member here

    bool operator==(const MemberInfo&) const = default;
};

struct Target {
    std::string name;              // room name, or member names joined with " + "
    std::string id;                // a TargetId's text (target_id.h)
    std::string ip;                // requests for the target itself
    std::string coordinator_ip;    // transport actions
    std::string coordinator_uuid;  // queue URIs
    std::vector<MemberInfo> members;
    bool is_speaker = true;

    // Field by field, members in order: how the poll loop notices regrouping.
    bool operator==(const Target&) const = default;
};

}  // namespace trellin::app
