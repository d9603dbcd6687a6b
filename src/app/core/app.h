#pragma once
// The running application: the core's state, the shell, the clock and the
// async run time. Code reaches it through an AppHandle, a cheap copyable reference;
// every task holds its own copy.
#include "app/model/app_state.h"
#include "common/clock.h"
#include "common/fatal.h"
#include "common/runtime.h"
#include "config/settings.h"
#include "platform/shell.h"
#include "sonos/direct_look.h"
#include "sonos/http_client.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace trellin::app {

inline constexpr std::string_view kLogTarget = "trellin";
inline constexpr const char* kStatusItem = "main";
inline constexpr const char* kMainWindow = "main";

// What the shell was last given, so that only changes of these are pushed.
struct PushedView {
    std::optional<TrayImage> icon;
    std::optional<platform::NowPlaying> now_playing;
};

class App;

// One search of the household and everything it updates; true when it found
// a target.
using SearchFunction = std::function<boost::asio::awaitable<bool>(std::shared_ptr<App>, SearchTrigger)>;

// A look at port 1400 for players the search did not hear from.
using DirectLookFunction = std::function<boost::asio::awaitable<sonos::DirectLook>()>;

class App : public std::enable_shared_from_this<App> {
public:
    App(platform::Shell& shell, Clock& clock, Runtime& runtime, config::SettingsFile settings,
        const config::AppConfig& loaded);

    // The core's state; on the core's strand only (checked in Debug builds).
    AppState& state() {
        expect_on_core();
        return state_;
    }
    platform::Shell& shell() { return shell_; }
    Clock& clock() { return clock_; }
    Runtime& runtime() { return runtime_; }
    // The client every request to the speakers goes through (SOAP and GENA):
    // one pool of kept connections for the program's life.
    sonos::HttpClient& http() { return http_; }
    // Where config.json lives; other remembered choices go beside it.
    const std::filesystem::path& settings_dir() const { return settings_dir_; }

    // The core's strand: its tasks run there one step at a time, and resume
    // there after each wait; the network runs on the run time's workers.
    const boost::asio::any_io_executor& core() const { return runtime_.strand(); }

    // Starts a task on the core's strand; nobody waits for it.
    void spawn(boost::asio::awaitable<void> task) { runtime_.spawn(core(), std::move(task)); }

    // Runs a task on the core's strand and awaits it, from a coroutine on
    // another executor (a listener's handler).
    template <class T>
    boost::asio::awaitable<T> in_core(boost::asio::awaitable<T> task) {
        co_return co_await boost::asio::co_spawn(core(), std::move(task), boost::asio::use_awaitable);
    }

    // The program's own waits, on the injectable clock.
    boost::asio::awaitable<void> sleep(Clock::duration d);

    // One settings update, on the strand: change a copy of `config`, save
    // it, store it back. A failed save is logged; the change takes effect in
    // memory all the same.
    void update_settings(const std::function<void(config::AppConfig&)>& change);

    // The search the household's schedule runs: its own (discover_household)
    // unless one is handed in before the core starts, as the schedule's
    // tests do to time searches on their clock.
    void set_search(SearchFunction search) { search_ = std::move(search); }
    const SearchFunction& search() const { return search_; }

    // The look across this computer's own networks (look_on_own_networks)
    // unless one is handed in before the core starts, as tests do to point
    // it at a simulated household on loopback.
    void set_direct_look(DirectLookFunction look) { direct_look_ = std::move(look); }
    const DirectLookFunction& direct_look() const { return direct_look_; }

    // The view's bookkeeping (view.cpp): written on the core's strand only.
    PushedView& pushed_view() { return pushed_view_; }

private:
    platform::Shell& shell_;
    Clock& clock_;
    std::filesystem::path settings_dir_;
    Runtime& runtime_;
    sonos::HttpClient http_;
    AppState state_;
    config::SettingsFile settings_;
    PushedView pushed_view_;
    SearchFunction search_;
    DirectLookFunction direct_look_;

    void expect_on_core() const;
};

using AppHandle = std::shared_ptr<App>;

}  // namespace trellin::app
