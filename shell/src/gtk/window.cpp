#include "gtk/window.hpp"

#include <string>
#include <type_traits>
#include <variant>

#include "core/local_origin.hpp"
#include "gtk/asset_scheme.hpp"
#include "gtk/bridge.hpp"
#include "gtk/web_context.hpp"
#include "gtk/web_view.hpp"

namespace shell::gtk_backend {
namespace {

std::string start_url(const WindowUrl& url) {
    if (const auto* external = std::get_if<Url>(&url)) return external->href();
    return local_origin::app_url(std::get<AppPath>(url).path);
}

void apply_geometry(GtkWindow* w, const WindowConfig& s) {
    gtk_window_set_default_size(w, static_cast<int>(s.width), static_cast<int>(s.height));
    GdkGeometry hints{};
    int mask = 0;
    if (s.min_width || s.min_height) {
        hints.min_width = static_cast<int>(s.min_width.value_or(0));
        hints.min_height = static_cast<int>(s.min_height.value_or(0));
        mask |= GDK_HINT_MIN_SIZE;
    }
    if (s.max_width || s.max_height) {
        hints.max_width = s.max_width ? static_cast<int>(*s.max_width) : G_MAXINT16;
        hints.max_height = s.max_height ? static_cast<int>(*s.max_height) : G_MAXINT16;
        mask |= GDK_HINT_MAX_SIZE;
    }
    if (mask) gtk_window_set_geometry_hints(w, nullptr, &hints, static_cast<GdkWindowHints>(mask));
    if (s.x && s.y) gtk_window_move(w, static_cast<int>(*s.x), static_cast<int>(*s.y));
    else if (s.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
}

}  // namespace

std::unique_ptr<Window> Window::create(const WindowConfig& s, const Context& context, ClosedFn on_closed,
                                       std::string& error) {
    // The profile folder comes first: without it there is no window at all.
    const std::string folder = data_folder(s, context.config);
    if (!create_data_folder(folder, error)) return nullptr;
    WebKitWebContext* web_context = web_context_for(folder, s.incognito);

    std::unique_ptr<Window> self(new Window());
    self->on_closed_ = on_closed;

    auto* w = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    self->window_ = w;
    gtk_window_set_title(w, s.title.c_str());
    gtk_window_set_resizable(w, s.resizable);
    gtk_window_set_decorated(w, s.decorations);
    gtk_window_set_deletable(w, s.closable);
    gtk_window_set_keep_above(w, s.always_on_top);
    gtk_window_set_keep_below(w, s.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(w, s.skip_taskbar);
    gtk_window_set_accept_focus(w, s.focus);
    apply_geometry(w, s);

    if (context.default_window_icon) {
        // Wrapped in place: the pixels stay in the executable's read-only data.
        const auto& icon = *context.default_window_icon;
        self->icon_ = gdk_pixbuf_new_from_data(const_cast<guchar*>(icon.rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(icon.width), static_cast<int>(icon.height),
                                               static_cast<int>(icon.width * 4), nullptr, nullptr);
        gtk_window_set_icon(w, self->icon_);
    }

    self->webview_ = create_web_view(web_context, s);
    if (!self->webview_) {
        error = "failed to create the web view";
        gtk_widget_destroy(GTK_WIDGET(w));
        return nullptr;
    }
    gtk_container_add(GTK_CONTAINER(w), GTK_WIDGET(self->webview_));
    g_signal_connect(w, "destroy", G_CALLBACK(&Window::on_destroy), self.get());

    attach_bridge(self->webview_, s.label, s.label);
    attach_asset_scheme(self->webview_, context.assets.get(), s);
    webkit_web_view_load_uri(self->webview_, start_url(s.url).c_str());
    if (s.maximized) gtk_window_maximize(w);
    if (s.visible) gtk_widget_show_all(GTK_WIDGET(w));
    return self;
}

void Window::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<Window*>(data);
    self->destroyed_ = true;
    self->window_ = nullptr;
    self->webview_ = nullptr;
    if (self->on_closed_) self->on_closed_();
}

Window::~Window() {
    if (!destroyed_ && window_) {
        on_closed_ = nullptr;
        gtk_widget_destroy(GTK_WIDGET(window_));
    }
    if (icon_) g_object_unref(icon_);
}

}  // namespace shell::gtk_backend
