#pragma once
// The About window "main" (Apple only: WebKit): the About page in a
// WKWebView, in this process. Closing it asks the core (which hides it);
// the page's "hide_window" goes to the core's page command handler.
#include <functional>
#include <memory>
#include <string_view>

namespace trellin::platform::macos {

struct AboutHandlers {
    // true: the command was known.
    std::function<bool(std::string_view command, std::string_view window)> page_command;
    // true: veto the close (the core hides the window instead).
    std::function<bool(std::string_view window)> close_requested;
};

class AboutWindow {
public:
    // Main thread. `handlers` is read at each event, so it may be filled later.
    explicit AboutWindow(std::shared_ptr<const AboutHandlers> handlers);
    ~AboutWindow();

    void show();  // shows it and brings it to the front with focus
    void hide();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace trellin::platform::macos
