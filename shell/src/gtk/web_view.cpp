#include "gtk/backend.hpp"

namespace shell::gtk {
namespace {

WebKitSettings* make_settings(const WindowConfig& s) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, s.javascript_enabled);
    webkit_settings_set_enable_developer_extras(settings, s.devtools.value_or(false));
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
    if (s.user_agent) webkit_settings_set_user_agent(settings, s.user_agent->c_str());
    return settings;
}

gboolean refuse_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
}

gboolean refuse_tls_errors(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer) {
    return FALSE;  // the engine shows its error page; nothing is bypassed
}

// A blank view after a crash of the web process helps nobody: load the page again, once the
// engine has finished tearing the old process down.
gboolean load_again(gpointer data) {
    auto* view = static_cast<WebKitWebView*>(data);
    webkit_web_view_stop_loading(view);  // a load cut short by the crash would swallow the new one
    if (const char* uri = webkit_web_view_get_uri(view); uri && *uri) webkit_web_view_load_uri(view, uri);
    else webkit_web_view_reload(view);
    g_object_unref(view);
    return G_SOURCE_REMOVE;
}

void reload_after_crash(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // we asked for it
    g_idle_add(&load_again, g_object_ref(view));
}

}  // namespace

WebKitWebView* create_web_view(WebKitWebContext* context, const WindowConfig& s) {
    WebKitSettings* settings = make_settings(s);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                              "is-controlled-by-automation", FALSE, nullptr));
    g_object_unref(settings);
    if (!view) return nullptr;
    g_signal_connect(view, "permission-request", G_CALLBACK(refuse_permission), nullptr);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(refuse_tls_errors), nullptr);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(reload_after_crash), nullptr);
    return view;
}

}  // namespace shell::gtk
