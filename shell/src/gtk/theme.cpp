#include <gio/gio.h>

#include <cstring>
#include <optional>

#include "gtk/backend.hpp"

namespace shell::gtk {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsIface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";

struct State {
    GDBusProxy* portal = nullptr;
    GSettings* gnome_interface = nullptr;
    GSettings* gnome_a11y = nullptr;
    bool portal_answers = false;
    bool dark_preferred = false;
    bool high_contrast = false;
    PlatformEvents* events = nullptr;
};
State g_state;

// Portal values come wrapped in one or two variants, depending on the method and version.
GVariant* unwrap(GVariant* v) {
    while (v && g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(v);
        g_variant_unref(v);
        v = inner;
    }
    return v;
}

std::optional<guint32> read_portal(const char* key) {
    if (!g_state.portal) return std::nullopt;
    for (const char* method : {"ReadOne", "Read"}) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_proxy_call_sync(g_state.portal, method, g_variant_new("(ss)", kAppearance, key),
                                                 G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
        if (!reply) {
            const bool unknown_method = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
            g_error_free(error);
            if (unknown_method) continue;  // older portals only have Read
            return std::nullopt;
        }
        GVariant* value = unwrap(g_variant_get_child_value(reply, 0));
        g_variant_unref(reply);
        std::optional<guint32> out;
        if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) out = g_variant_get_uint32(value);
        if (value) g_variant_unref(value);
        return out;
    }
    return std::nullopt;
}

GSettings* settings_if_installed(const char* schema_id, const char* key) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schema_id, TRUE);
    if (!schema) return nullptr;
    const bool has_key = g_settings_schema_has_key(schema, key);
    g_settings_schema_unref(schema);
    return has_key ? g_settings_new(schema_id) : nullptr;
}

void read_gnome() {
    if (g_state.gnome_interface) {
        gchar* scheme = g_settings_get_string(g_state.gnome_interface, "color-scheme");
        g_state.dark_preferred = scheme && std::strcmp(scheme, "prefer-dark") == 0;
        g_free(scheme);
    }
    if (g_state.gnome_a11y) g_state.high_contrast = g_settings_get_boolean(g_state.gnome_a11y, "high-contrast");
}

void on_portal_signal(GDBusProxy*, gchar*, gchar* signal, GVariant* params, gpointer) {
    if (std::strcmp(signal, "SettingChanged") != 0) return;
    const gchar* ns = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(params, "(&s&sv)", &ns, &key, &value);
    value = unwrap(value);
    if (std::strcmp(ns, kAppearance) == 0 && value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
        if (std::strcmp(key, "color-scheme") == 0) g_state.dark_preferred = g_variant_get_uint32(value) == 1;
        if (std::strcmp(key, "contrast") == 0) g_state.high_contrast = g_variant_get_uint32(value) == 1;
        g_state.events->theme_inputs_changed();
    }
    if (value) g_variant_unref(value);
}

void on_gnome_changed(GSettings*, gchar*, gpointer) {
    if (g_state.portal_answers) return;
    read_gnome();
    g_state.events->theme_inputs_changed();
}

}  // namespace

void watch_desktop_theme(PlatformEvents& events) {
    g_state.events = &events;
    // No session bus or no portal is fine: the GNOME setting or light is the answer then.
    g_state.portal = g_dbus_proxy_new_for_bus_sync(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES, nullptr,
                                                   kPortalName, kPortalPath, kSettingsIface, nullptr, nullptr);
    const auto scheme = read_portal("color-scheme");
    if (scheme) {
        g_state.portal_answers = true;
        g_state.dark_preferred = *scheme == 1;
        g_state.high_contrast = read_portal("contrast").value_or(0) == 1;
        g_signal_connect(g_state.portal, "g-signal", G_CALLBACK(on_portal_signal), nullptr);
    } else {
        g_state.gnome_interface = settings_if_installed("org.gnome.desktop.interface", "color-scheme");
        g_state.gnome_a11y = settings_if_installed("org.gnome.desktop.a11y.interface", "high-contrast");
        if (g_state.gnome_interface)
            g_signal_connect(g_state.gnome_interface, "changed::color-scheme", G_CALLBACK(on_gnome_changed), nullptr);
        if (g_state.gnome_a11y)
            g_signal_connect(g_state.gnome_a11y, "changed::high-contrast", G_CALLBACK(on_gnome_changed), nullptr);
        read_gnome();
    }
}

theme::Inputs desktop_theme() {
    theme::Inputs in;
    in.system_prefers_dark = g_state.dark_preferred;
    in.high_contrast = g_state.high_contrast;
    return in;
}

void apply_theme(Theme theme) {
    const bool dark = theme == Theme::dark;
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    gboolean current = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
    if (bool(current) != dark) g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}

}  // namespace shell::gtk
