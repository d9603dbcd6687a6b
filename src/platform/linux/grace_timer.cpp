/*
 * Keeps one pending GLib timeout, its source id and its callback together: a nonzero source_ means
 * a wait is running. Starting, stopping and firing each drop the old id and callback first.
 */
#include "platform/linux/grace_timer.h"

#include <glib.h>

namespace trellin::platform::linux_shell {
namespace {

class GlibGraceTimer final : public GraceTimer {
public:
    explicit GlibGraceTimer(std::chrono::milliseconds grace) : grace_(grace) {}
    ~GlibGraceTimer() override { stop(); }

    void start(std::function<void()> over) override {
        stop();
        over_ = std::move(over);
        source_ = g_timeout_add(static_cast<guint>(grace_.count()), &GlibGraceTimer::on_timeout, this);
    }

    void stop() override {
        if (source_) g_source_remove(source_);
        source_ = 0;
        over_ = nullptr;
    }

private:
    static gboolean on_timeout(gpointer data) {
        auto* self = static_cast<GlibGraceTimer*>(data);
        // GLib destroys this source on return, so its id is forgotten first: a later stop() would
        // otherwise remove a dead id.
        self->source_ = 0;
        // `over` may start the timer again: call a copy.
        auto over = std::move(self->over_);
        self->over_ = nullptr;
        // Nothing of self is touched after this, so the callback may even destroy the timer.
        if (over) over();
        return G_SOURCE_REMOVE;
    }

    std::chrono::milliseconds grace_;
    std::function<void()> over_;
    guint source_ = 0;
};

}  // namespace

std::unique_ptr<GraceTimer> make_glib_grace_timer(std::chrono::milliseconds grace) {
    return std::make_unique<GlibGraceTimer>(grace);
}

}  // namespace trellin::platform::linux_shell
