#pragma once
// The core pushes its one view (view_model.h) to the shell: one snapshot of
// the state, one pure derivation, one post to the shell's main thread.
#include "app/core/app.h"
#include "app/view/view_model.h"

namespace trellin::app {

// The core's strand: every field read once.
ViewSnapshot take_view_snapshot(App& app);

// Any thread: something the view shows has changed. The core takes one
// snapshot on its strand (at once when called there), derives the view and
// posts it to the main thread: the title and the menu every time (some
// panels drop a title set while they redraw), the icon and Now Playing only
// when they changed. Every writer of a shown field calls this, and nothing
// else of the display.
void refresh_view(App& app);

// The desktop's record of Launch at Login has changed (or is about to): the
// next snapshot asks for it again. On the core's strand.
void forget_login_item(App& app);

}  // namespace trellin::app
