#pragma once
// The simulated household: N Sonos players on 127.0.0.2, 127.0.0.3, ... port
// 1400, an SSDP responder on 239.255.255.250:1900, state, faults on demand and a
// log of every request. Used in-process by tests and benchmarks, and by the
// trellin-sim program.
#include "sim/http_faults.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trellin {
class Clock;
}

namespace trellin::sim {

struct FavoriteSetup {
    std::string id;                    // "FV:2/12"
    std::string title;                 // plain text ("Rock & Roll", "Kids' <Songs>")
    std::string uri;                   // may be empty (a "shortcut" favorite)
    std::string metadata;              // plain DIDL-Lite markup (what the player sends in resMD)
    std::string type = "instantPlay";  // r:type: "instantPlay" or "shortcut"
    std::string description;           // r:description, left out when empty
};

// A library track in a player's queue.
struct TrackSetup {
    std::string title;
    std::string artist;
    std::string album;
    std::string duration = "0:03:30";  // H:MM:SS
    std::string uri;                   // default: a file on a NAS share
    std::string album_art;             // upnp:albumArtURI as the player gives it ("/getaa?..."), may be empty
};

struct PlayerSetup {
    std::string uuid;  // "RINCON_000E58A0000101400" (no "uuid:" prefix)
    std::string room;  // room name, plain text ("Kids & Guests")
    std::string ip;    // "127.0.0.2"; assigned in order when empty
    std::string model = "Sonos One";
    std::string model_number = "S13";
    bool invisible = false;               // hidden half of a stereo pair, bonded sub
    bool zone_bridge = false;             // BRIDGE/BOOST: no audio
    bool keep_alive = false;              // false: "Connection: close" like real players
    bool upnp_enabled = true;             // false: HTTP 403 to every request
    std::vector<std::string> satellites;  // uuids of players nested as <Satellite>
    std::string transport_state = "STOPPED";
    // Media loaded at start. Unset: the player's own queue
    // ("x-rincon-queue:{uuid}#0"); empty: nothing loaded (Play answers 701).
    std::optional<std::string> transport_uri;
    std::string transport_metadata;  // its CurrentURIMetaData (plain markup): a station's name
    int volume = 20;
    bool muted = false;
    // The TV sound (sim/sound_settings.h): HTControl in the description, and
    // GetEQ/SetEQ answered (fault 402 without it). With speech_enhance_switch
    // (newer soundbars) speech enhancement is SpeechEnhanceEnabled and
    // DialogLevel its intensity 1 to 4; without, DialogLevel is the switch.
    bool ht_control = false;
    bool speech_enhance_switch = false;
    int night_mode = 0;
    int speech_enhancement = 0;
    int dialog_intensity = 2;
    std::vector<TrackSetup> queue;     // the player's queue at start; the first track is current
    std::string stream_content;        // what a radio stream plays now (r:streamContent)
    std::string play_mode = "NORMAL";  // SHUFFLE, REPEAT_ONE, ... (a coordinator's)
    bool crossfade = false;
    std::string sleep_timer;  // "H:MM:SS": a sleep timer running from start; "": none
};

struct GroupSetup {
    std::string coordinator;           // uuid
    std::vector<std::string> members;  // uuids, in document order (coordinator included)
};

struct HouseholdSetup {
    std::vector<PlayerSetup> players;
    std::vector<GroupSetup> groups;  // empty: every visible player alone
    std::vector<FavoriteSetup> favorites;
    bool old_zgs_form = false;                                      // <ZoneGroups> root instead of <ZoneGroupState>
    std::string household_id = "Sonos_tRe11inSimHouseho1d0000001";  // X-RINCON-HOUSEHOLD
    std::size_t request_log_limit = 100000;                         // oldest requests are dropped beyond this
    // The household's time (sleep timers count down on it); nullptr: the
    // steady clock. A test's ManualClock drives it; it outlives the household.
    const Clock* clock = nullptr;
};

// Reads the JSON household file (format in tools/sim/README.md).
HouseholdSetup load_household(const std::filesystem::path& file);
HouseholdSetup parse_household(std::string_view json);
// A ready-made household of n players (rooms "Room 01".., no groups, a few favorites).
HouseholdSetup make_household(int players);

struct RecordedRequest {
    std::string player_ip;  // the address it arrived on
    std::string method;
    std::string target;                                        // request path
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
    std::string body;
    std::string action;            // from SOAPAction ("Play"), empty for GET
    std::uint64_t connection = 0;  // id of the TCP connection it came on
    // The action's arguments as the XML parser gives them (unescaped one level),
    // in envelope order; empty when the body is not a SOAP action.
    std::vector<std::pair<std::string, std::string>> arguments;
};

struct QueueItem {
    std::string uri;
    std::string metadata;
};

// One NOTIFY the household sent, and how the subscriber answered it.
struct NotifyRecord {
    std::string player_ip;  // sent from this address
    std::string service;    // "AVTransport", "RenderingControl", "GroupRenderingControl", "ZoneGroupTopology"
    std::string sid;
    std::string callback;  // the URL it went to
    std::uint32_t seq = 0;
    unsigned status = 0;  // the subscriber's HTTP status; 0 when it could not be delivered
};

class Household {
public:
    explicit Household(HouseholdSetup setup);
    ~Household();  // stop()
    Household(const Household&) = delete;
    Household& operator=(const Household&) = delete;

    // Binds every player's HTTP server and the SSDP responder, then serves on
    // its own threads. Throws std::runtime_error when a socket cannot be set up.
    void start();
    void stop();

    const HouseholdSetup& setup() const;
    // Lookup by uuid, room name or address.
    std::string ip_of(std::string_view player) const;
    std::string uuid_of(std::string_view player) const;

    // --- state, as another app would change it -----------------------------
    std::string transport_state(std::string_view player) const;  // of the player's group coordinator
    void set_transport_state(std::string_view player, std::string state);
    int volume(std::string_view player) const;
    void set_volume(std::string_view player, int volume);
    bool muted(std::string_view player) const;
    void set_muted(std::string_view player, bool muted);
    // A TV sound setting by its EQType ("NightMode"), as another app sets it;
    // std::invalid_argument when the player has no such setting or the value
    // is out of its range.
    int eq(std::string_view player, std::string_view eq_type) const;
    void set_eq(std::string_view player, std::string_view eq_type, int value);
    // Each inner list is one group, coordinator first.
    void regroup(std::vector<std::vector<std::string>> groups);
    void set_favorites(std::vector<FavoriteSetup> favorites);
    std::string transport_uri(std::string_view player) const;  // last SetAVTransportURI
    std::vector<std::string> queue(std::string_view player) const;
    std::string transport_metadata(std::string_view player) const;  // last CurrentURIMetaData
    std::vector<QueueItem> queue_items(std::string_view player) const;
    // The current grouping: one list of uuids per group, coordinator first.
    std::vector<std::vector<std::string>> groups() const;
    std::string coordinator_of(std::string_view player) const;  // uuid
    std::vector<FavoriteSetup> favorites() const;

    // The current track, as another app would change it: Next/Previous in
    // the coordinator's queue; a radio station's stream content.
    void next_track(std::string_view player);
    void set_stream_content(std::string_view player, std::string text);
    // How far into its track the coordinator is ("0:01:02"), as a seek or
    // time playing would move it; another track starts at "0:00:00".
    void set_elapsed(std::string_view player, std::string rel_time);
    // Loads a source on the coordinator (SetAVTransportURI as another app would).
    void set_transport_uri(std::string_view player, std::string uri, std::string metadata);
    std::size_t current_track(std::string_view player) const;  // 1-based; 0 none

    // The coordinator's play modes and sleep timer, as another app would set
    // them. A sleep timer that runs out stops the group and bumps the
    // generation; "" cancels, else "H:MM:SS" (std::invalid_argument otherwise).
    std::string play_mode(std::string_view player) const;
    void set_play_mode(std::string_view player, std::string mode);
    bool crossfade(std::string_view player) const;
    void set_crossfade(std::string_view player, bool crossfade);
    std::string sleep_timer_remaining(std::string_view player) const;  // "0:29:58"; "" none
    std::uint32_t sleep_timer_generation(std::string_view player) const;
    void set_sleep_timer(std::string_view player, std::string duration);

    // --- events (GENA) ---------------------------------------------------------
    // false: SUBSCRIBE is still answered, but no NOTIFY is ever sent (as when
    // a firewall blocks the subscriber's inbound connections).
    void set_events_enabled(bool enabled);
    // Forgets every subscription at the player (a reboot): renewals get 412.
    void drop_subscriptions(std::string_view player);
    std::size_t subscriptions(std::string_view player) const;
    // Every NOTIFY sent so far, in the order the answers arrived.
    std::vector<NotifyRecord> notifications() const;

    // --- faults -------------------------------------------------------------
    void set_offline(std::string_view player, bool offline);                   // connections refused
    void set_delay(std::string_view player, std::chrono::milliseconds delay);  // slow answers
    void set_silent(std::string_view player, bool silent);                     // reads the request, never answers
    void set_upnp_enabled(std::string_view player, bool enabled);              // false: 403 to everything
    void set_keep_alive(std::string_view player, bool keep_alive);
    // The next `count` requests for `action` (e.g. "Play") get a UPnP fault
    // (HTTP 500, errorCode `code`).
    void fail_next(std::string_view player, std::string action, int count, int code);
    // The next reply to `action` is malformed XML / has a body of `bytes` bytes.
    void malform_next(std::string_view player, std::string action);
    void oversize_next(std::string_view player, std::string action, std::size_t bytes);
    // Device description answered with this status (e.g. 404) / delayed.
    void set_description_status(std::string_view player, unsigned status);
    void set_description_delay(std::string_view player, std::chrono::milliseconds delay);
    // The album art the player serves at /getaa is this many bytes (1 KiB first).
    void set_album_art_size(std::string_view player, std::size_t bytes);
    // Every HTTP request to the player gets this broken reply (none: normal again).
    void set_http_fault(std::string_view player, HttpFault fault);

    // --- addresses, announcements, late answers ---------------------------------
    // The player now serves on `ip` (same uuid); its old address is free for
    // another player, and its event subscriptions are gone. With `announce`,
    // it sends NOTIFY ssdp:alive from there.
    // The address must exist on an interface (loopback or a test range).
    void move_player(std::string_view player, const std::string& ip, bool announce);
    // NOTIFY ssdp:alive from the player's address to 239.255.255.250:1900.
    void announce(std::string_view player);
    // false: SSDP searches are not answered (a household that shows up late).
    void set_ssdp_answering(bool answering);
    // Search answers go out `at_least` after the search, spread over up to
    // `spread` more within its MX (defaults: 0 and 1 s).
    void set_ssdp_answer_delay(std::chrono::milliseconds at_least, std::chrono::milliseconds spread);

    // --- what was received ---------------------------------------------------
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(std::string_view player) const;
    std::size_t count(std::string_view player, std::string_view action) const;
    void clear_requests();
    std::uint64_t connections_accepted(std::string_view player) const;
    std::uint64_t ssdp_searches() const;
    // Search answers that wait for their spread delay: 0 once every search
    // received so far has been answered in full.
    std::uint64_t ssdp_answers_due() const;

    // Players are named by uuid, address or room name (the visible player of a
    // room first); an unknown name throws std::invalid_argument. The state and
    // fault calls must not be made from inside a reply (they may wait for the
    // household's own threads).

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace trellin::sim
