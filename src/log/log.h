#pragma once
// Leveled logging on spdlog: one named logger per module (its log target),
// one line per message on standard error.
//
//   TRELLIN_LOG        filter directives, e.g. "info,trellin.sonos.topology=debug"
//                      (default "info")
//   TRELLIN_LOG_STYLE  auto | always | never (colour); NO_COLOR turns colour off
#include <spdlog/formatter.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace trellin::log {

// Reads the environment and configures the sinks and levels. Call once at
// start, before anything is logged; calling it again re-applies the environment.
void init_from_env();

// How a line on standard error looks:
// "2024-01-02T03:04:05.678Z INFO  trellin.sonos: text", the time in UTC.
std::unique_ptr<spdlog::formatter> line_formatter();

// The logger for a log target such as "trellin" or "trellin.sonos.topology".
// Created on first use with the configured sink and the level the directives
// give for that exact name.
std::shared_ptr<spdlog::logger> get(std::string_view target);

// Captures every message (all targets, all levels) while alive. For tests.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    struct Line {
        std::string target;
        spdlog::level::level_enum level;
        std::string text;
    };
    std::vector<Line> lines() const;
    // Number of captured messages whose text contains `needle`.
    std::size_t count(std::string_view needle) const;
    bool contains(std::string_view needle) const { return count(needle) > 0; }

    struct Sink;

private:
    std::shared_ptr<Sink> sink_;
};

}  // namespace trellin::log
