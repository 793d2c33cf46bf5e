// Linux backend: what WebView2 gives a page by default, new windows.
//
// A page's window.open() or a target="_blank" link gets a window of ours with a web view of its
// own, related to the opener's: the same web process, profile and session, so window.opener is
// kept and a sign-in pop-up can report back. It is sized as the page asks, within the screen, and
// window.close() closes it. Its pages reach the shell through a bridge of their own and are decided
// by their own URL, like any other caller. It belongs to its opener's window: closing the main
// window closes it, and the program ends as it always does.
#include <algorithm>
#include <string>

#include "gtk/backend.hpp"
#include "shell/local_origin.hpp"
#include "shell/url.hpp"

namespace shell::gtk {
namespace {

constexpr const char* kOpenerKey = "shell-opener";
constexpr int kDefaultWidth = 1024, kDefaultHeight = 720;

// What a web view hands on to the windows it opens.
struct Opener {
    const BridgeDispatcher* bridge;
    const AssetProvider* assets;
    bool use_https_scheme;
    PageIdentity identity;
    std::string label;  // the opener's window label
};

unsigned next_popup = 0;

void on_popup_close(WebKitWebView* view, gpointer) {
    if (GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view)); GTK_IS_WINDOW(top)) gtk_widget_destroy(top);
}

// Shown once the engine knows the size the page asked for.
void on_ready_to_show(WebKitWebView* view, gpointer data) {
    auto* window = GTK_WINDOW(data);
    GdkRectangle asked{};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &asked);
    GdkRectangle area{0, 0, 1280, 800};
    if (GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default()))
        gdk_monitor_get_workarea(monitor, &area);
    const int width = std::clamp(asked.width > 0 ? asked.width : kDefaultWidth, 100, area.width);
    const int height = std::clamp(asked.height > 0 ? asked.height : kDefaultHeight, 100, area.height);
    gtk_window_set_default_size(window, width, height);
    if (asked.width > 0 || asked.height > 0 || asked.x || asked.y) {
        const int x = std::clamp(asked.x, area.x, area.x + area.width - width);
        const int y = std::clamp(asked.y, area.y, area.y + area.height - height);
        gtk_window_move(window, x, y);
    } else {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
    }
    gtk_widget_show(GTK_WIDGET(window));
}

GtkWidget* on_create(WebKitWebView* opener_view, WebKitNavigationAction* action, gpointer) {
    const auto* opener = static_cast<const Opener*>(g_object_get_data(G_OBJECT(opener_view), kOpenerKey));
    if (!opener) return nullptr;
    // Same web process, session, settings and content manager (so the bridge's scripts) as the opener.
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(opener_view));

    const std::string label = opener->label + "-popup-" + std::to_string(++next_popup);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* first = request ? webkit_uri_request_get_uri(request) : nullptr;
    const auto url = Url::parse(first && *first ? first : "about:blank");
    const std::string origin = url ? local_origin::webview_origin(*url, opener->use_https_scheme) : "null";
    join_bridge(view, opener_view, label, label);
    attach_local_scheme(view, opener->assets, origin);
    prepare_web_view(view, opener->identity);
    keep_opening_windows(view, *opener->bridge, opener->assets, opener->use_https_scheme, opener->identity, label);

    GtkWindow* parent = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(opener_view)));
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_transient_for(window, parent);
    gtk_window_set_destroy_with_parent(window, TRUE);
    if (GdkPixbuf* icon = gtk_window_get_icon(parent)) gtk_window_set_icon(window, icon);
    gtk_window_set_title(window, gtk_window_get_title(parent));
    framed_view(window, view, opener->identity.language);
    // Shown with its window: a page may open one with nothing to load and write into it.
    gtk_widget_show(GTK_WIDGET(view));
    g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), window);
    g_signal_connect(view, "close", G_CALLBACK(on_popup_close), nullptr);
    // The document's title names the window once it has one.
    g_signal_connect(view, "notify::title", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer w) {
        if (const char* title = webkit_web_view_get_title(v); title && *title) gtk_window_set_title(GTK_WINDOW(w), title);
    }), window);
    return GTK_WIDGET(view);
}

}  // namespace

void keep_opening_windows(WebKitWebView* view, const BridgeDispatcher& bridge, const AssetProvider* assets,
                          bool use_https_scheme, PageIdentity identity, std::string label) {
    auto* opener = new Opener{&bridge, assets, use_https_scheme, std::move(identity), std::move(label)};
    g_object_set_data_full(G_OBJECT(view), kOpenerKey, opener, [](gpointer p) { delete static_cast<Opener*>(p); });
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace shell::gtk
