/*
 * Exports a tray icon as an object on the session bus and keeps it registered with whichever
 * StatusNotifierWatcher is running. Creation exports the object, then requests a bus name, watches
 * for the watcher and starts a grace timer; registration goes out once both the name is owned and
 * a watcher is present. Hosts then call back in for properties and clicks, which are answered from
 * stored state or passed to the handlers. Setters change that state first and signal afterwards,
 * because a host reacts by reading the properties again. Callbacks carry a raw pointer to the
 * item, so its destructor has to detach every one.
 */
#include "platform/linux/status_notifier_item.h"

#include "log/log.h"

#include <unistd.h>

namespace trellin::platform::linux_shell {
namespace {

// Registration sends only a bus name, and hosts then look for the item at this conventional path,
// so the object has to be exported exactly here.
constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
// Counts calls to one watcher, the first included; the count starts again when a watcher appears
// or a registration succeeds.
constexpr int max_register_attempts = 5;
// Used only when the caller of create brings no timer of its own. It gives a desktop that is still
// starting time to bring up its tray before the user is told there is none.
constexpr std::chrono::milliseconds no_watcher_grace{3000};

// GDBus checks incoming calls and property reads against this text before the callbacks see them.
// A new property or method therefore needs an entry here as well as a branch in on_get_property or
// on_method_call, with matching types.
constexpr const char* introspection_xml = R"XML(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <property name="XAyatanaLabelGuide" type="s" access="read"/>
    <property name="XAyatanaOrderingIndex" type="u" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
  </interface>
</node>)XML";

// Parses the XML on the first call and keeps the node for the life of the process, because the
// returned interface belongs to it.
GDBusInterfaceInfo* interface_info() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection_xml, nullptr);
    return node->interfaces[0];
}

std::shared_ptr<spdlog::logger> logger() { return log::get("trellin.platform.linux.status_notifier_item"); }

// An a(iiay) with no entries, for the pixmap fields that have no picture. The result is floating,
// so whatever it is put into takes it over.
GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

// Returns an item only if its object could be exported. On failure the half-built item is
// destroyed on the way out, which works because the destructor skips ids that are still 0. A
// missing watcher is no failure: it is reported later through the no_tray handler.
Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(GDBusConnection* bus, ItemIcon icon,
                                                                       std::string theme_path, std::string menu_path,
                                                                       Handlers handlers,
                                                                       std::unique_ptr<GraceTimer> grace) {
    if (!grace) grace = make_glib_grace_timer(no_watcher_grace);
    std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(
        bus, std::move(icon), std::move(theme_path), std::move(menu_path), std::move(handlers), std::move(grace)));
    // Export comes before the name request and the registration, so a host that hears of the item
    // finds an object that answers.
    if (auto exported = item->export_object(); !exported) return std::unexpected(exported.error());
    item->start_looking_for_watcher();
    return item;
}

// Takes its own reference on the bus and does no bus traffic yet. The process id keeps the names
// of two running copies apart: process 4242 asks for org.kde.StatusNotifierItem-4242-1.
StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, ItemIcon icon, std::string theme_path,
                                       std::string menu_path, Handlers handlers, std::unique_ptr<GraceTimer> grace)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      icon_(std::move(icon)),
      theme_path_(std::move(theme_path)),
      menu_path_(std::move(menu_path)),
      handlers_(std::move(handlers)),
      bus_name_("org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1"),
      grace_(std::move(grace)),
      cancellable_(g_cancellable_new()) {}

// The vtable has no setter, as every property is read-only. GDBus keeps the raw item pointer
// without a destroy notification, so the registration must be undone before the item goes.
Result<> StatusNotifierItem::export_object() {
    static const GDBusInterfaceVTable vtable = {
        &StatusNotifierItem::on_method_call, &StatusNotifierItem::on_get_property, nullptr, {}};
    GError* error = nullptr;
    object_id_ = g_dbus_connection_register_object(bus_, item_path, interface_info(), &vtable, this, nullptr, &error);
    if (object_id_ == 0) {
        std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        return fail("cannot export the tray icon on the session bus: " + message);
    }
    return {};
}

// Name and watcher are reported through the main loop in either order, and both paths end in
// try_register. The timer starts at once, so a desktop that never has a watcher is noticed too.
void StatusNotifierItem::start_looking_for_watcher() {
    own_id_ = g_bus_own_name_on_connection(bus_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                           &StatusNotifierItem::on_name_acquired, &StatusNotifierItem::on_name_lost,
                                           this, nullptr);
    watch_id_ = g_bus_watch_name_on_connection(bus_, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                               &StatusNotifierItem::on_watcher_appeared,
                                               &StatusNotifierItem::on_watcher_vanished, this, nullptr);
    grace_->start([this] { on_grace_over(); });
}

// Undoes the setup while the connection is still held; the bus reference goes last because
// unregistering the object needs it.
StatusNotifierItem::~StatusNotifierItem() {
    // A registration call may still be in flight. Cancelling makes it finish with
    // G_IO_ERROR_CANCELLED, which on_register_done checks before it touches the item.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    if (retry_source_) g_source_remove(retry_source_);
    // The timer's callback captures this item, so the timer is destroyed before the rest is taken
    // down.
    grace_.reset();
    if (watch_id_) g_bus_unwatch_name(watch_id_);
    if (own_id_) g_bus_unown_name(own_id_);
    if (object_id_) g_dbus_connection_unregister_object(bus_, object_id_);
    g_object_unref(bus_);
}

// An equal icon sends nothing, which spares hosts from fetching the pixmap again.
void StatusNotifierItem::set_icon(ItemIcon icon) {
    if (icon == icon_) return;
    icon_ = std::move(icon);
    emit("NewIcon", nullptr);
}

// The label also serves as the tooltip's title when no other is set, so a new label announces the
// tooltip as well. The same text is sent as its own guide, matching what on_get_property returns
// for both.
void StatusNotifierItem::set_label(const std::string& text) {
    if (text == label_) return;
    label_ = text;
    emit("XAyatanaNewLabel", g_variant_new("(ss)", label_.c_str(), label_.c_str()));
    emit("NewToolTip", nullptr);
}

// Broadcasts to all listeners, as the destination is null. A null params stands for a signal
// without arguments, and a floating one is consumed by the call. Failure is only logged: the
// stored state is already updated, and a later property read returns it.
void StatusNotifierItem::emit(const char* signal, GVariant* params) {
    GError* error = nullptr;
    if (!g_dbus_connection_emit_signal(bus_, nullptr, item_path, item_interface, signal, params, &error)) {
        logger()->debug("cannot emit {}: {}", signal, error ? error->message : "unknown error");
        g_clear_error(&error);
    }
}

// Offers the icon in a single size, as an array with one entry. The bytes are copied into the
// variant, so a later set_icon cannot change a reply already built.
GVariant* StatusNotifierItem::pixmap_variant() const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    const IconPixmap& pixmap = icon_.pixmap;
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.argb.data(), pixmap.argb.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", pixmap.width, pixmap.height, bytes);
    return g_variant_builder_end(&builder);
}

// Title and text are compared together, so a change in either one sends a single signal.
void StatusNotifierItem::set_tooltip(const std::string& title, const std::string& text) {
    if (title == tooltip_title_ && text == tooltip_text_) return;
    tooltip_title_ = title;
    tooltip_text_ = text;
    emit("NewToolTip", nullptr);
}

// The title given to set_tooltip counts only when there is text. With text, an empty title falls
// back to the label and then to "Trellin"; without text, the label or "Trellin" stands alone. With
// label "40%", title "Volume" and no text, the tooltip reads just "40%".
GVariant* StatusNotifierItem::tooltip_variant() const {
    if (!tooltip_text_.empty()) {
        const std::string title = !tooltip_title_.empty() ? tooltip_title_ : (label_.empty() ? "Trellin" : label_);
        return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), title.c_str(), tooltip_text_.c_str());
    }
    const std::string title = label_.empty() ? "Trellin" : label_;
    return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), title.c_str(), "");
}

// Serves every method in the XML with the same empty reply, so a handler's outcome never reaches
// the host. An unset handler makes the call do nothing.
void StatusNotifierItem::on_method_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                        const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                                        gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    const std::string_view name = method;
    // Answer first: the host must never wait for what the click sets off.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (name == "Activate") {
        if (self->handlers_.activate) self->handlers_.activate();
    } else if (name == "ContextMenu") {
        if (self->handlers_.context_menu) self->handlers_.context_menu();
    } else if (name == "Scroll") {
        gint32 delta = 0;
        const gchar* orientation = "";
        // The & borrows the orientation from params instead of copying it, so there is nothing to
        // free, and the pointer is good only as long as params is.
        g_variant_get(params, "(i&s)", &delta, &orientation);
        // The sender's unique bus name goes along so that the handler can tell which host is
        // scrolling; delta is passed on raw, in the host's own units.
        if (self->handlers_.scroll) self->handlers_.scroll(delta, orientation, sender ? sender : "");
    }
    // SecondaryActivate (middle click) and ProvideXdgActivationToken: nothing to do.
}

// Builds each value afresh from the current fields and hands it to GDBus. A null return must come
// with error set, as the last lines do for an unknown name.
GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                              const gchar* property, GError** error, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    const std::string_view name = property;
    if (name == "Category") return g_variant_new_string("Hardware");
    if (name == "Id" || name == "Title") return g_variant_new_string("Trellin");
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconThemePath") return g_variant_new_string(self->theme_path_.c_str());
    if (name == "IconName") return g_variant_new_string(self->icon_.name.c_str());
    if (name == "OverlayIconName" || name == "AttentionIconName" || name == "AttentionMovieName") {
        return g_variant_new_string("");
    }
    if (name == "IconPixmap") return self->pixmap_variant();
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return empty_pixmaps();
    if (name == "ToolTip") return self->tooltip_variant();
    // False tells hosts that a primary click should call Activate rather than just open the menu.
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "Menu") return g_variant_new_object_path(self->menu_path_.c_str());
    if (name == "XAyatanaLabel" || name == "XAyatanaLabelGuide") return g_variant_new_string(self->label_.c_str());
    if (name == "XAyatanaOrderingIndex") return g_variant_new_uint32(0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

// If the watcher appeared first, this is the call that sends the registration; otherwise
// try_register returns and on_watcher_appeared sends it.
void StatusNotifierItem::on_name_acquired(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    self->name_owned_ = true;
    self->try_register();
}

// GDBus also calls this when the name could not be obtained in the first place. Clearing both
// flags holds registration back until the name is acquired, and then lets it go out anew.
void StatusNotifierItem::on_name_lost(GDBusConnection*, const gchar* name, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    self->name_owned_ = false;
    self->registered_ = false;
    logger()->warn("lost the bus name {}: the tray icon may not show", name);
}

// A new watcher knows nothing of earlier registrations, so registered_ is cleared even if the item
// was registered before.
void StatusNotifierItem::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    logger()->debug("StatusNotifierWatcher appeared ({})", owner);
    self->watcher_present_ = true;
    self->registered_ = false;
    self->grace_->stop();
    if (self->handlers_.watcher_appeared) self->handlers_.watcher_appeared(owner);
    // The new watcher gets the full number of attempts, and a retry left over from the previous
    // one is dropped so that it cannot add a second call.
    self->attempts_ = 0;
    if (self->retry_source_) {
        g_source_remove(self->retry_source_);
        self->retry_source_ = 0;
    }
    self->try_register();
}

// GDBus also reports "vanished" at the start when no watcher is there. watcher_present_ is still
// false then, so the timer begun in start_looking_for_watcher runs on; only a real departure
// starts a new grace period. The flag is therefore tested before it is cleared.
void StatusNotifierItem::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    if (self->watcher_present_) {
        logger()->info("the StatusNotifierWatcher left the bus; waiting for a new one");
        self->grace_->start([self] { self->on_grace_over(); });
    }
    self->watcher_present_ = false;
    self->registered_ = false;
}

// Tells the user at most once per item: told_no_tray_ is never reset, so a watcher that comes and
// goes repeatedly leads to one warning and one no_tray call.
void StatusNotifierItem::on_grace_over() {
    if (watcher_present_ || told_no_tray_) return;
    told_no_tray_ = true;
    logger()->warn(
        "no StatusNotifierWatcher on the session bus: this desktop shows no tray items, so the Trellin icon "
        "stays hidden (media keys still work). On GNOME, install and enable the \"AppIndicator and "
        "KStatusNotifierItem Support\" extension; the icon appears as soon as a tray is running");
    if (handlers_.no_tray) handlers_.no_tray();
}

// May be called at any time; it does nothing until name and watcher are both there, or once
// registered. The attempt is counted before the call, so on_register_done sees a count of 1 after
// the first failure. Auto-start is off because only a watcher already on the bus is wanted.
void StatusNotifierItem::try_register() {
    if (!name_owned_ || !watcher_present_ || registered_) return;
    ++attempts_;
    g_dbus_connection_call(bus_, watcher_name, "/StatusNotifierWatcher", watcher_name, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000,
                           cancellable_, &StatusNotifierItem::on_register_done, this);
}

// Decides between done, retry and giving up. If the watcher has left in the meantime, the error is
// dropped without a log line, as the next watcher starts a fresh round.
void StatusNotifierItem::on_register_done(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) g_variant_unref(reply);
    if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_error_free(error);
        return;  // the item is gone
    }
    auto* self = static_cast<StatusNotifierItem*>(data);
    if (!error) {
        self->registered_ = true;
        self->attempts_ = 0;
        logger()->info("tray icon registered with the StatusNotifierWatcher");
        return;
    }
    // A watcher can own its name before its object answers: try again shortly.
    if (self->watcher_present_ && self->attempts_ < max_register_attempts && !self->retry_source_) {
        logger()->debug("registering the tray icon failed ({}); retrying", error->message);
        // The wait grows with the count: 250, 500, 750 and 1000 ms after the first four failures.
        // A fifth failure reaches the limit and ends in the warning below.
        self->retry_source_ =
            g_timeout_add(250u * static_cast<guint>(self->attempts_), &StatusNotifierItem::on_retry, self);
    } else if (self->watcher_present_) {
        logger()->warn("cannot register the tray icon with the StatusNotifierWatcher: {}", error->message);
    }
    g_error_free(error);
}

// The id is cleared first because returning G_SOURCE_REMOVE destroys the source. A stale id would
// block the next retry and make the destructor remove a source that no longer exists.
gboolean StatusNotifierItem::on_retry(gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    self->retry_source_ = 0;
    self->try_register();
    return G_SOURCE_REMOVE;
}

}  // namespace trellin::platform::linux_shell
