/*
 * Routes the loggers it creates through one process-wide distributing sink, so that colour and
 * test captures are handled in a single place. The environment sets the colour mode and spdlog's
 * levels; a logger made later takes its level from the stored directives when it is initialised. A
 * mutex keeps configuration and logger creation from overlapping, and a capture joins the shared
 * sink for its own lifetime.
 */
#include "log/log.h"

#include <spdlog/cfg/helpers.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <string>

namespace trellin::log {
namespace {

// Every logger writes to this one distributing sink: standard error, plus any
// test captures.
std::shared_ptr<spdlog::sinks::dist_sink_mt> shared_sink() {
    // Built on the first call, from whichever function that comes; a static local is initialised
    // once even when threads race.
    static auto sink = [] {
        auto dist = std::make_shared<spdlog::sinks::dist_sink_mt>();
        auto err = std::make_shared<spdlog::sinks::ansicolor_stderr_sink_mt>(spdlog::color_mode::automatic);
        err->set_formatter(line_formatter());
        dist->add_sink(err);
        return dist;
    }();
    return sink;
}

std::mutex& init_mutex() {
    static std::mutex m;
    return m;
}

spdlog::color_mode color_from_env() {
    const char* no_color = std::getenv("NO_COLOR");
    const char* style = std::getenv("TRELLIN_LOG_STYLE");
    // An explicit "always" or "never" beats NO_COLOR. Other values fall through, so "auto" with
    // NO_COLOR=1 gives never, and an empty NO_COLOR counts as unset.
    std::string s = style ? style : "auto";
    if (s == "always") return spdlog::color_mode::always;
    if (s == "never") return spdlog::color_mode::never;
    if (no_color && *no_color) return spdlog::color_mode::never;
    return spdlog::color_mode::automatic;
}

}  // namespace

std::unique_ptr<spdlog::formatter> line_formatter() {
    // The "Z" promises UTC: the time is printed in UTC, not local time.
    return std::make_unique<spdlog::pattern_formatter>("%Y-%m-%dT%H:%M:%S.%eZ %^%-5l%$ %n: %v",
                                                       spdlog::pattern_time_type::utc);
}

void init_from_env() {
    std::lock_guard lock(init_mutex());
    auto dist = shared_sink();
    for (auto& sink : dist->sinks()) {
        if (auto err = std::dynamic_pointer_cast<spdlog::sinks::ansicolor_stderr_sink_mt>(sink)) {
            err->set_color_mode(color_from_env());
        }
    }
    const char* filter = std::getenv("TRELLIN_LOG");
    std::string directives = (filter && *filter) ? filter : "info";
    // Unknown level names are ignored by spdlog; the default stays "info".
    spdlog::set_level(spdlog::level::info);
    // Must follow set_level, which puts the registered loggers at info and would otherwise undo
    // the levels given here.
    spdlog::cfg::helpers::load_levels(directives);
    spdlog::flush_on(spdlog::level::trace);
}

std::shared_ptr<spdlog::logger> get(std::string_view target) {
    std::string name(target);
    if (auto existing = spdlog::get(name)) return existing;
    std::lock_guard lock(init_mutex());
    // Another thread may have registered the name while this one waited for the lock, and spdlog
    // throws on a duplicate name.
    if (auto existing = spdlog::get(name)) return existing;
    auto logger = std::make_shared<spdlog::logger>(name, shared_sink());
    // initialize_logger applies the directives' level for this exact name.
    spdlog::initialize_logger(logger);
    return logger;
}

struct Capture::Sink : spdlog::sinks::base_sink<std::mutex> {
    std::vector<Line> captured;

    void sink_it_(const spdlog::details::log_msg& msg) override {
        // The message holds views that are valid during this call, so name and text are copied.
        // base_sink already holds mutex_ here.
        captured.push_back(Line{std::string(msg.logger_name.data(), msg.logger_name.size()), msg.level,
                                std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}

    std::vector<Line> snapshot() {
        // The mutex that base_sink holds around sink_it_, so the copy never sees a half-added
        // line.
        std::lock_guard lock(mutex_);
        return captured;
    }
};

Capture::Capture() : sink_(std::make_shared<Sink>()) { shared_sink()->add_sink(sink_); }

Capture::~Capture() { shared_sink()->remove_sink(sink_); }

std::vector<Capture::Line> Capture::lines() const { return sink_->snapshot(); }

std::size_t Capture::count(std::string_view needle) const {
    auto all = lines();
    // A message counts once, however often the needle occurs in it.
    return static_cast<std::size_t>(std::count_if(
        all.begin(), all.end(), [&](const Line& line) { return line.text.find(needle) != std::string::npos; }));
}

}  // namespace trellin::log
