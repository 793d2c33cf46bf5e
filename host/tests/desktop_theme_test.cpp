// The frame follows the desktop's colour scheme, told by a settings portal on a private session bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "x11_session.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_x11::Process;
using testing_x11::TempDir;
using testing_x11::XServer;

constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface>
</node>)";

// A desktop's settings portal: answers org.freedesktop.appearance's color-scheme and contrast.
class FakePortal {
public:
    explicit FakePortal(const std::string& dir) : bus_path_(dir + "/bus") {
        daemon_ = std::make_unique<Process>(
            "dbus-daemon",
            std::vector<std::string>{"--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus_path_},
            testing_x11::Env{});
        for (int i = 0; i < 200 && !fs::exists(bus_path_); ++i) std::this_thread::sleep_for(20ms);
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        g_main_context_push_thread_default(context_);
        GError* error = nullptr;
        connection_ = g_dbus_connection_new_for_address_sync(
            address().c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!connection_) throw std::runtime_error(error ? error->message : "no bus");
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        static const GDBusInterfaceVTable vtable = {&FakePortal::on_call, nullptr, nullptr, {}};
        g_dbus_connection_register_object(connection_, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable,
                                          this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
            nullptr, nullptr);
        if (reply) g_variant_unref(reply);
        g_main_context_pop_thread_default(context_);
        thread_ = std::thread([this] {
            g_main_context_push_thread_default(context_);
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context_);
        });
    }
    ~FakePortal() {
        g_main_loop_quit(loop_);
        thread_.join();
        g_object_unref(connection_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    std::string address() const { return "unix:path=" + bus_path_; }

    void set(const char* key, guint32 value) {
        (std::string(key) == "color-scheme" ? color_scheme_ : contrast_) = value;
        g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/portal/desktop",
                                      "org.freedesktop.portal.Settings", "SettingChanged",
                                      g_variant_new("(ssv)", "org.freedesktop.appearance", key,
                                                    g_variant_new_uint32(value)),
                                      nullptr);
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }
    void set_quietly(const char* key, guint32 value) {
        (std::string(key) == "color-scheme" ? color_scheme_ : contrast_) = value;
    }
    bool unreadable = false;
    int reads() const { return reads_.load(); }

private:
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakePortal*>(data);
        ++self->reads_;
        const gchar* ns = nullptr;
        const gchar* key = nullptr;
        g_variant_get(params, "(&s&s)", &ns, &key);
        if (self->unreadable || std::string(ns) != "org.freedesktop.appearance") {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                       "Requested setting not found");
            return;
        }
        const guint32 value = std::string(key) == "color-scheme" ? self->color_scheme_.load() : self->contrast_.load();
        GVariant* v = g_variant_new_uint32(value);
        // The older Read wraps the value once more.
        if (std::string(method) == "Read") v = g_variant_new_variant(v);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", v));
    }

    std::string bus_path_;
    std::unique_ptr<Process> daemon_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::thread thread_;
    std::atomic<guint32> color_scheme_ = 0, contrast_ = 0;
    std::atomic<int> reads_ = 0;
};

testing_x11::Env app_env(const XServer& x, const TempDir& home, const FakePortal& portal) {
    auto env = testing_x11::app_env(x, home);
    env["DBUS_SESSION_BUS_ADDRESS"] = portal.address();
    env["GSETTINGS_BACKEND"] = "memory";
    return env;
}

// GTK marks a dark frame with the _GTK_THEME_VARIANT "dark" for the window manager.
bool frame_is_dark(XServer& x, unsigned long window) { return x.text_property(window, "_GTK_THEME_VARIANT") == "dark"; }

bool becomes(XServer& x, unsigned long window, bool dark) {
    for (int i = 0; i < 200; ++i) {
        if (frame_is_dark(x, window) == dark) return true;
        std::this_thread::sleep_for(25ms);
    }
    return false;
}

// The frame keeps one look for a while (a late switch after the first frame would show here).
bool stays(XServer& x, unsigned long window, bool dark, std::chrono::milliseconds span) {
    for (const auto end = std::chrono::steady_clock::now() + span; std::chrono::steady_clock::now() < end;) {
        if (frame_is_dark(x, window) != dark) return false;
        std::this_thread::sleep_for(25ms);
    }
    return true;
}

TEST(DesktopTheme, FrameFollowsTheColourSchemeWhileRunning) {
    XServer x;
    TempDir home;
    FakePortal portal(home.path());
    portal.set_quietly("color-scheme", 1);  // prefer dark
    Process app(XIUHE_EXE, {}, app_env(x, home, portal));
    const auto w = x.wait_for_window(app.pid(), 60s);
    ASSERT_TRUE(w) << app.stderr_text();
    EXPECT_TRUE(becomes(x, w->id, true)) << "dark at start";

    portal.set("color-scheme", 2);  // prefer light
    EXPECT_TRUE(becomes(x, w->id, false)) << "switched to light at once";
    portal.set("color-scheme", 1);
    EXPECT_TRUE(becomes(x, w->id, true)) << "and back to dark";
    portal.set("contrast", 1);  // high contrast forces light
    EXPECT_TRUE(becomes(x, w->id, false)) << "light under high contrast";

    x.send_delete_window(w->id);
    EXPECT_EQ(app.wait(30s).code, 0) << app.stderr_text();
}

TEST(DesktopTheme, HighContrastAtStartAndUnreadableSettingsGiveLight) {
    for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable ? "unreadable" : "high contrast");
        XServer x;
        TempDir home;
        FakePortal portal(home.path());
        portal.set_quietly("color-scheme", 1);
        portal.set_quietly("contrast", unreadable ? 0 : 1);
        portal.unreadable = unreadable;
        Process app(XIUHE_EXE, {}, app_env(x, home, portal));
        const auto w = x.wait_for_window(app.pid(), 60s);
        ASSERT_TRUE(w) << app.stderr_text();
        // The scheme is read before the window is made, so the first frame already shows it; the
        // portal has answered every read by then, and nothing turns the frame dark afterwards.
        EXPECT_FALSE(frame_is_dark(x, w->id)) << "light from the first frame";
        EXPECT_GE(portal.reads(), 1);
        EXPECT_TRUE(stays(x, w->id, false, 2s)) << "still light after the start";
        x.send_delete_window(w->id);
        EXPECT_EQ(app.wait(30s).code, 0) << app.stderr_text();
    }
}

}  // namespace
