#pragma once
// The About window "main": shown from the menu, hidden by its page and its
// close button.
#include "app/core/app.h"
#include "common/result.h"

#include <string_view>

namespace trellin::app {

// Shows and focuses the window; errors are dropped.
Result<> handle_show_about(App& app);

// The page command "hide_window": hides the window that invoked it.
void hide_window(App& app, std::string_view window);

}  // namespace trellin::app
