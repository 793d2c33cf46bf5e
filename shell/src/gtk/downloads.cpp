// Linux backend: downloads, and the notice strip of a window that tells where one went.
//
// A download (a link with `download`, or a response the engine cannot show, which WebKit turns into
// one) goes into the user's download folder (XDG_DOWNLOAD_DIR, else ~/Downloads) under its
// suggested name, made safe and never overwriting anything: "name (1).ext" and so on. The window it
// came from says where it went, or that it failed.
#include <glib/gstdio.h>

#include <string>

#include "gtk/backend.hpp"

namespace shell::gtk {
namespace {

constexpr const char* kNoticeKey = "shell-notice";
constexpr guint kNoticeSeconds = 12;

struct Notice {
    GtkWidget* bar;
    GtkWidget* label;
    guint hide_source = 0;
    bool chinese = false;
};

// The suggested name's last path segment, without what a file system would read otherwise.
std::string safe_name(const char* suggested) {
    gchar* base = g_path_get_basename(suggested && *suggested ? suggested : "download");
    std::string name = base;
    g_free(base);
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
    while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(0, 1);  // no hidden files
    return name.empty() ? "download" : name;
}

std::string download_folder() {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (folder && *folder && std::string(folder) != g_get_home_dir()) return folder;
    return std::string(g_get_home_dir()) + "/Downloads";
}

// "<folder>/<name>", or with " (n)" before the extension until no file has that name.
std::string free_path(const std::string& folder, const std::string& name) {
    const auto dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    std::string path = folder + "/" + name;
    for (int n = 1; g_file_test(path.c_str(), G_FILE_TEST_EXISTS); ++n)
        path = folder + "/" + stem + " (" + std::to_string(n) + ")" + extension;
    return path;
}

Notice* notice_of(WebKitWebView* view) {
    GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
    return top ? static_cast<Notice*>(g_object_get_data(G_OBJECT(top), kNoticeKey)) : nullptr;
}

gboolean hide_notice(gpointer data) {
    auto* notice = static_cast<Notice*>(data);
    notice->hide_source = 0;
    gtk_widget_hide(notice->bar);
    return G_SOURCE_REMOVE;
}

void show_notice(WebKitWebView* view, const std::string& zh, const std::string& en, GtkMessageType type) {
    Notice* notice = notice_of(view);
    if (!notice) return;
    gtk_label_set_text(GTK_LABEL(notice->label), (notice->chinese ? zh : en).c_str());
    gtk_info_bar_set_message_type(GTK_INFO_BAR(notice->bar), type);
    gtk_widget_show(notice->bar);
    if (notice->hide_source) g_source_remove(notice->hide_source);
    notice->hide_source = g_timeout_add_seconds(kNoticeSeconds, &hide_notice, notice);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    const std::string folder = download_folder();
    g_mkdir_with_parents(folder.c_str(), 0700);
    const std::string path = free_path(folder, safe_name(suggested));
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    webkit_download_set_allow_overwrite(download, FALSE);
    if (uri) webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

void on_finished(WebKitDownload* download, gpointer) {
    if (g_object_get_data(G_OBJECT(download), "shell-failed")) return;  // "failed" said it already
    const char* uri = webkit_download_get_destination(download);
    gchar* path = uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr;
    const std::string where = path ? path : (uri ? uri : "");
    g_free(path);
    show_notice(webkit_download_get_web_view(download), "已下载到 " + where, "Downloaded to " + where, GTK_MESSAGE_INFO);
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
    g_object_set_data(G_OBJECT(download), "shell-failed", GINT_TO_POINTER(1));
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
    const std::string why = error ? error->message : "";
    show_notice(webkit_download_get_web_view(download), "下载失败：" + why, "Download failed: " + why, GTK_MESSAGE_ERROR);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

void handle_downloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

GtkWidget* framed_view(GtkWindow* window, WebKitWebView* view, const std::string& language) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* bar = gtk_info_bar_new();
    gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar), TRUE);
    GtkWidget* label = gtk_label_new("");
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
    g_signal_connect(bar, "response", G_CALLBACK(+[](GtkInfoBar* b, gint, gpointer) { gtk_widget_hide(GTK_WIDGET(b)); }), nullptr);
    gtk_widget_set_no_show_all(bar, TRUE);
    gtk_widget_show(label);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(box), bar, FALSE, FALSE, 0);
    auto* notice = new Notice{bar, label, 0, language.starts_with("zh")};
    g_object_set_data_full(G_OBJECT(window), kNoticeKey, notice, [](gpointer p) {
        auto* n = static_cast<Notice*>(p);
        if (n->hide_source) g_source_remove(n->hide_source);
        delete n;
    });
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show(box);
    return box;
}

}  // namespace shell::gtk
