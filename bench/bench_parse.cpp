// Parsing the two large documents the program reads: a 32-player household's
// zone group state and a 100-favorite Browse result. Pure: needs no network.
#include "sim/documents.h"
#include "sim/household.h"
#include "sim/household_check.h"
#include "sim/xml_text.h"
#include "sonos/favorites.h"
#include "sonos/topology.h"
#include "sonos/xml_text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

using namespace trellin;

// 32 players in 8 groups of 4; one member of each group carries two
// satellites, as a home-theatre set would.
std::string zone_group_state_32() {
    // The views below hold pointers into this household, so it must outlive them. Being static, it
    // is also built just once, though two benchmarks call this function.
    static sim::HouseholdSetup setup = [] {
        sim::HouseholdSetup s = sim::make_household(48);
        // Players 0 to 31 are the visible ones; the last 16 serve as satellites, two for each of
        // the 8 groups.
        for (int i = 32; i < 48; ++i) s.players[i].invisible = true;
        return s;
    }();
    std::vector<sim::ZoneGroupView> groups;
    for (int g = 0; g < 8; ++g) {
        sim::ZoneGroupView view;
        // The group id is the coordinator's uuid and a number from 1: group 2 takes players[8] and
        // ends in ":3".
        view.id = setup.players[g * 4].uuid + ":" + std::to_string(g + 1);
        view.coordinator = &setup.players[g * 4];
        for (int m = 0; m < 4; ++m) {
            view.members.push_back(&setup.players[g * 4 + m]);
            // satellites runs parallel to members, one list per member and mostly empty. The
            // assignment after this loop relies on entry 0 existing.
            view.satellites.emplace_back();
        }
        // Group 0 gets players 32 and 33, group 7 gets 46 and 47, which uses up the 48 exactly.
        view.satellites[0] = {&setup.players[32 + 2 * g], &setup.players[33 + 2 * g]};
        groups.push_back(std::move(view));
    }
    return sim::zone_group_state(groups, false);
}

std::string didl_100() {
    std::vector<sim::FavoriteSetup> favorites;
    for (int i = 0; i < 100; ++i) {
        sim::FavoriteSetup f;
        f.id = "FV:2/" + std::to_string(i + 1);
        // The titles carry an ampersand or apostrophes, characters that XML escaping has to deal
        // with, so the parser meets entities and not just plain text.
        f.title = "Favorite " + std::to_string(i + 1) + (i % 3 == 0 ? " (Rock & Roll)" : " 'Live'");
        // Odd entries are streams and even ones containers, 50 of each. As titles vary by threes
        // and addresses by twos, each kind of title occurs with each kind of address.
        f.uri = i % 2 ? "x-sonosapi-stream:s" + std::to_string(10000 + i) + "?sid=254&flags=8224&sn=0"
                      : "x-rincon-cpcontainer:1006206cplaylist%3a" + std::to_string(i) + "?sid=9&flags=8300&sn=1";
        // Derived from the favorite itself, so it comes after id, title and uri are set.
        f.metadata = sim::default_favorite_metadata(f);
        favorites.push_back(std::move(f));
    }
    // Starts at 0 and asks for the full count, so one page holds all 100.
    return sim::favorites_didl(favorites, 0, favorites.size());
}

void BM_ParseTopology32Players(benchmark::State& state) {
    const std::string document = zone_group_state_32();
    for (auto _ : state) {
        auto topology = sonos::parse_topology(document);
        // Checked in every iteration, so a parser that gives up early cannot pass for a fast one.
        // The 8 is the number of groups, not of players.
        if (!topology || topology->size() != 8) throw std::runtime_error("unexpected topology");
        benchmark::DoNotOptimize(topology);
    }
    state.counters["bytes"] = static_cast<double>(document.size());
}

// As fetch_topology_from_ip does it: the escaped reply text, unescaped once.
void BM_UnescapeAndParseTopology32Players(benchmark::State& state) {
    // Escaped outside the loop; the timed part is the unescaping and the parse.
    const std::string escaped = sim::xml_escape(zone_group_state_32());
    for (auto _ : state) {
        auto topology = sonos::parse_topology(sonos::html_unescape(escaped));
        if (!topology || topology->size() != 8) throw std::runtime_error("unexpected topology");
        benchmark::DoNotOptimize(topology);
    }
    // The size of the escaped text, which is larger than the document the plain benchmark reports.
    state.counters["bytes"] = static_cast<double>(escaped.size());
}

void BM_ParseDidl100Favorites(benchmark::State& state) {
    const std::string document = didl_100();
    for (auto _ : state) {
        auto favorites = sonos::parse_didl(document);
        // Guards against timing a partial result: all 100 entries must come back.
        if (!favorites || favorites->size() != 100) throw std::runtime_error("unexpected favorites");
        benchmark::DoNotOptimize(favorites);
    }
    state.counters["bytes"] = static_cast<double>(document.size());
}

// As browse_favorites does it: the escaped Result text, unescaped once.
void BM_UnescapeAndParseDidl100Favorites(benchmark::State& state) {
    const std::string escaped = sim::xml_escape(didl_100());
    for (auto _ : state) {
        auto favorites = sonos::parse_didl(sonos::html_unescape(escaped));
        if (!favorites || favorites->size() != 100) throw std::runtime_error("unexpected favorites");
        benchmark::DoNotOptimize(favorites);
    }
    state.counters["bytes"] = static_cast<double>(escaped.size());
}

BENCHMARK(BM_ParseTopology32Players)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnescapeAndParseTopology32Players)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseDidl100Favorites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnescapeAndParseDidl100Favorites)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
