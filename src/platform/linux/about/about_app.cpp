/*
 * Runs the About window as a GTK application that shows one built-in HTML page in a WebKit view.
 * The first activation builds the window and later ones present it again. Script in the page posts
 * messages to on_script_message, which acts on them and answers through settle with the id the
 * message carried. Closing the window, the quit action and the page's hide_window command meet in
 * end_companion, which ends the main loop. The handlers share one Companion that lives in
 * run_about_app's stack frame, so they must not run after that function returns.
 */
#include "platform/linux/about/about_app.h"

#include "platform/linux/about/about_page.h"
#include "platform/linux/app_id.h"
#include "platform/linux/url_policy.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

extern const unsigned char trellin_about_page_html[];
extern const std::size_t trellin_about_page_html_size;
extern const unsigned char trellin_about_logo_png[];
extern const std::size_t trellin_about_logo_png_size;

namespace trellin::about {
namespace {

using platform::linux_shell::about_bus_name;
using platform::linux_shell::app_id;

// The detail of the signal connected in build_window must be this same word; if the two differ,
// the page's messages reach no handler.
constexpr const char* bridge_handler = "trellin";
constexpr int window_width = 340;
constexpr int window_height = 560;

struct Companion {
    GtkApplication* app = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    // Navigations still permitted. build_window sets 1 just before its load and on_decide_policy
    // takes it back to 0, so a later navigation to the same address is refused.
    int page_loads_allowed = 0;
    std::string probe_file;  // TRELLIN_ABOUT_PROBE: what the page shows, for tests
};

// g_application_quit ends the main loop even though the hold taken in build_window is not
// released.
void end_companion(Companion* c) {
    // Hidden at once; the program then ends, and with it the web engine.
    if (c->window) gtk_widget_hide(c->window);
    g_application_quit(G_APPLICATION(c->app));
}

// The value passes through js_string, so quotes or line breaks in an error message stay inside the
// literal. No callback is given, so the script's own result is dropped.
void settle(WebKitWebView* view, long long id, bool ok, std::string_view value) {
    std::string script = "window.__TRELLIN__._settle(" + std::to_string(id) + ", " + (ok ? "true" : "false") + ", " +
                         js_string(value) + ");";
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Gives an empty string when the property is missing or not a string. A message without a kind
// therefore matches no branch in on_script_message and gets no answer.
std::string string_property(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::string out;
    if (value && jsc_value_is_string(value)) {
        gchar* text = jsc_value_to_string(value);
        out = text;
        g_free(text);
    }
    if (value) g_object_unref(value);
    return out;
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* c = static_cast<Companion*>(data);
    JSCValue* message = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_object(message)) return;
    JSCValue* id_value = jsc_value_object_get_property(message, "id");
    // JavaScript numbers are doubles, hence the cast; a message without a numeric id is answered
    // with id 0.
    const long long id = jsc_value_is_number(id_value) ? static_cast<long long>(jsc_value_to_double(id_value)) : 0;
    g_object_unref(id_value);
    const std::string kind = string_property(message, "kind");
    const std::string argument = string_property(message, "argument");

    if (kind == "version") {
        settle(c->view, id, true, TRELLIN_VERSION);
    } else if (kind == "open") {
        // Checked before the launch, because the desktop would pass other schemes to whatever
        // program is registered for them.
        if (!platform::linux_shell::is_openable_url(argument)) {
            settle(c->view, id, false, "only http and https addresses are opened");
            return;
        }
        GError* error = nullptr;
        // On failure GLib sets error, so its message can be read and sent to the page as the
        // reason for the rejection.
        if (g_app_info_launch_default_for_uri(argument.c_str(), nullptr, &error)) {
            settle(c->view, id, true, "");
        } else {
            std::fprintf(stderr, "trellin-about: cannot open %s: %s\n", argument.c_str(), error->message);
            settle(c->view, id, false, error->message);
            g_error_free(error);
        }
    } else if (kind == "invoke" && argument == "hide_window") {
        settle(c->view, id, true, "");
        end_companion(c);
    } else if (kind == "invoke") {
        // Other commands are answered too, so the promise the page holds is rejected rather than
        // left pending.
        settle(c->view, id, false, "unknown command: " + argument);
    }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    auto* c = static_cast<Companion*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // the default: show it
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // Only the page's own load; links go to the browser through the bridge.
        if (c->page_loads_allowed > 0 && g_strcmp0(uri, page_uri) == 0) {
            --c->page_loads_allowed;
            webkit_policy_decision_use(decision);
            return TRUE;
        }
    }
    // Links, requests for new windows and a repeated page load end here. Returning TRUE tells
    // WebKit the decision is made, so its default handling does not follow.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;  // no Reload, no Inspect
}

// TRUE stops GTK from destroying the window after this handler, so the pointer in Companion stays
// valid while the main loop winds down.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    end_companion(static_cast<Companion*>(data));
    return TRUE;
}

// --- probe: what the page shows, written to a file for tests ---------------------

void on_probe_result(GObject* source, GAsyncResult* result, gpointer data) {
    auto* c = static_cast<Companion*>(data);
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    if (!value) return;
    gchar* text = jsc_value_to_string(value);
    std::string tmp = c->probe_file + ".tmp";
    // The rename replaces the old file in one step, so a test polling it reads either the previous
    // state or the new one, not half of one. If writing the temporary file fails, the previous
    // state stays.
    if (g_file_set_contents(tmp.c_str(), text, -1, nullptr)) std::rename(tmp.c_str(), c->probe_file.c_str());
    g_free(text);
    g_object_unref(value);
}

// Runs every 200 ms for as long as the main loop does. The script's answer arrives later in
// on_probe_result, so each tick only starts a query.
gboolean on_probe_tick(gpointer data) {
    auto* c = static_cast<Companion*>(data);
    if (!c->view) return G_SOURCE_CONTINUE;
    // Returns JSON with the centre of the button and of the first link in page coordinates, so a
    // test knows where to click: a box at left 100 with width 40 gives x = 120. An element that is
    // not there gives null.
    constexpr const char* script = R"JS((function () {
  function box(element) {
    if (!element) return null;
    var r = element.getBoundingClientRect();
    return {x: r.left + r.width / 2, y: r.top + r.height / 2};
  }
  return JSON.stringify({version: (document.getElementById("version") || {}).textContent || "",
                         href: location.href, title: document.title,
                         ok: box(document.getElementById("ok")), link: box(document.querySelector("a[href]"))});
})())JS";
    webkit_web_view_evaluate_javascript(c->view, script, -1, nullptr, nullptr, nullptr, on_probe_result, c);
    return G_SOURCE_CONTINUE;
}

// --- the window -------------------------------------------------------------------

void build_window(Companion* c) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string bridge = bridge_script(bridge_handler);
    // Injected at document start, so window.__TRELLIN__ exists before the page's own scripts run
    // and call it.
    WebKitUserScript* script = webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // Connected before the handler is registered, so no message can arrive while nobody listens.
    g_signal_connect(content, "script-message-received::trellin", G_CALLBACK(on_script_message), c);
    webkit_user_content_manager_register_script_message_handler(content, bridge_handler);

    // Nothing of the page is stored: no caches or cookies under $HOME.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    // The context and the content manager can be set only at construction, hence g_object_new. The
    // view takes its own references, so the local ones are dropped right after.
    c->view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    g_object_unref(context);
    g_object_unref(content);

    WebKitSettings* settings = webkit_web_view_get_settings(c->view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(c->view, "decide-policy", G_CALLBACK(on_decide_policy), c);
    g_signal_connect(c->view, "context-menu", G_CALLBACK(on_context_menu), c);
    GdkRGBA background{0x14 / 255.0, 0x14 / 255.0, 0x14 / 255.0, 1.0};
    webkit_web_view_set_background_color(c->view, &background);
    // The window is not resizable, so it takes its size from this request.
    gtk_widget_set_size_request(GTK_WIDGET(c->view), window_width, window_height);

    // A plain window, held by the application rather than added to it: GTK
    // gives an application's windows the application's id (here its bus name)
    // as their Wayland app id, and desktops must see the program's own.
    c->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The application does not know of this window, so without the hold it would have nothing to
    // keep it running and would end after the activation.
    g_application_hold(G_APPLICATION(c->app));
    gtk_window_set_title(GTK_WINDOW(c->window), "Trellin");
    gtk_window_set_resizable(GTK_WINDOW(c->window), FALSE);
    gtk_container_add(GTK_CONTAINER(c->window), GTK_WIDGET(c->view));
    g_signal_connect(c->window, "delete-event", G_CALLBACK(on_delete), c);

    const std::string page = about_page(
        std::string_view(reinterpret_cast<const char*>(trellin_about_page_html), trellin_about_page_html_size),
        std::span<const unsigned char>(trellin_about_logo_png, trellin_about_logo_png_size), TRELLIN_WEBSITE_URL);
    // Must be set before the load starts, or on_decide_policy would refuse the page itself.
    c->page_loads_allowed = 1;
    webkit_web_view_load_html(c->view, page.c_str(), page_uri);
    gtk_widget_show_all(c->window);

    if (!c->probe_file.empty()) g_timeout_add(200, on_probe_tick, c);
}

// Also reached when a second start or AboutWindow::show activates the running instance; the window
// test keeps that from building a second view.
void on_activate(GApplication*, gpointer data) {
    auto* c = static_cast<Companion*>(data);
    if (!c->window) build_window(c);
    gtk_window_present(GTK_WINDOW(c->window));
}

void on_quit_action(GSimpleAction*, GVariant*, gpointer data) { end_companion(static_cast<Companion*>(data)); }

}  // namespace

int run_about_app(int argc, char** argv) {
    Companion companion;
    // An empty variable counts as unset, and build_window then starts no probe timer.
    if (const char* probe = std::getenv("TRELLIN_ABOUT_PROBE"); probe && *probe) companion.probe_file = probe;
    // The window's class (X11 WM_CLASS) and Wayland app id are the program's
    // identifier, the name of its installed desktop file, so desktops show
    // "Trellin" and its icon rather than "trellin-about". The bus name stays
    // the companion's own: the tray owns the program's.
    g_set_prgname(app_id);
    g_set_application_name("Trellin");
    gtk_window_set_default_icon_name(app_id);
    // With the default flags the application is unique on the bus: a second process passes its
    // activation to the first and ends without building a window.
    companion.app = gtk_application_new(about_bus_name, G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(companion.app, "activate", G_CALLBACK(on_activate), &companion);
    GSimpleAction* quit = g_simple_action_new("quit", nullptr);
    g_signal_connect(quit, "activate", G_CALLBACK(on_quit_action), &companion);
    // Actions in the application's map are exported on the bus; AboutWindow::hide calls this one
    // by its name "quit", so the two must agree.
    g_action_map_add_action(G_ACTION_MAP(companion.app), G_ACTION(quit));
    g_object_unref(quit);
    const int status = g_application_run(G_APPLICATION(companion.app), argc, argv);
    g_object_unref(companion.app);
    return status;
}

}  // namespace trellin::about
