// The Windows executable run under Wine: a fresh prefix per case, on a private X server.
// What the user sees without a usable WebView2 runtime, and how the process ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "x11_session.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing_x11::Env;

constexpr const char* kRuntimeClient = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const char* kMissingRuntime =
    "Failed to setup app: runtime error: Could not find the webview runtime, make sure it is installed\n";
constexpr const char* kCreationFailure = "Failed to setup app: runtime error: failed to create webview: WebView2 error: ";

// A Wine prefix of its own in a temporary folder, booted once; its wineserver ends with it.
class WinePrefix {
public:
    explicit WinePrefix(const std::string& display) {
        env_ = {{"WINEPREFIX", dir_.path() + "/prefix"},
                {"DISPLAY", display},
                {"WINEDEBUG", "-all"},
                {"WINEDLLOVERRIDES", "mscoree,mshtml="},  // no Mono or Gecko installer prompts
                {"WAYLAND_DISPLAY", std::nullopt}};
        for (const char* name : {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "WEBVIEW2_USER_DATA_FOLDER",
                                 "WEBVIEW2_RELEASE_CHANNELS", "WEBVIEW2_CHANNEL_SEARCH_KIND",
                                 "WEBVIEW2_RELEASE_CHANNEL_PREFERENCE"})
            env_[name] = std::nullopt;
        const auto boot = testing_x11::run_program("wine", {"wineboot", "-i"}, env_, 300s);
        if (!boot.status.exited || boot.status.code != 0) throw std::runtime_error("wineboot failed: " + boot.err);
    }
    ~WinePrefix() { testing_x11::run_program("wineserver", {"-k"}, env_, 30s); }

    const Env& env() const { return env_; }

    // The user's local application data folder (FOLDERID_LocalAppData) inside the prefix.
    fs::path local_app_data() const {
        for (const auto& user : fs::directory_iterator(fs::path(dir_.path()) / "prefix/drive_c/users")) {
            if (user.path().filename() != "Public" && fs::exists(user.path() / "AppData/Local"))
                return user.path() / "AppData/Local";
        }
        throw std::runtime_error("no user profile in the prefix");
    }

    void reg_add(const std::string& key, const std::string& name, const std::string& value) {
        const auto r = testing_x11::run_program("wine", {"reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", value, "/f"},
                                                env_, 60s);
        if (!r.status.exited || r.status.code != 0) throw std::runtime_error("reg add failed: " + r.err);
    }

private:
    testing_x11::TempDir dir_;
    Env env_;
};

// Top-level windows titled exactly `title`, by xdotool on the given display.
std::string find_window(const std::string& display, const std::string& title) {
    const std::string command = "DISPLAY=" + display + " xdotool search --name '^" + title + "$' 2>/dev/null";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    const auto end = out.find('\n');
    return out.substr(0, end);
}

std::string wait_for_window(const std::string& display, const std::string& title, testing_x11::Process& process) {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto id = find_window(display, title); !id.empty()) return id;
        if (process.wait(0ms).exited) return {};
        std::this_thread::sleep_for(200ms);
    }
    return {};
}

// The program's stderr is in text mode, so its lines end with CR LF; compare them as LF.
std::string unix_lines(std::string text) {
    std::erase(text, '\r');
    return text;
}

void press(const std::string& display, const std::string& window, const std::string& key) {
    const std::string command = "DISPLAY=" + display + " xdotool key --window " + window + " " + key + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

struct MissingRuntimeCase {
    const char* name;
    const char* registry_key;  // where a runtime version is recorded, or nothing
    const char* version;
    const char* dismiss_key;  // OK by Return, or the close command (Alt+F4) as cancellation
    std::vector<std::string> extra_args;
};

class MissingRuntime : public ::testing::TestWithParam<MissingRuntimeCase> {};

// No runtime, or only one older than the minimum: the "Error" dialog, then the fatal report and
// 101; the data folder exists all the same.
TEST_P(MissingRuntime, ShowsTheErrorDialogThenFailsWith101) {
    if (!fs::exists(XIUHE_WINDOWS_EXE)) GTEST_SKIP() << XIUHE_WINDOWS_EXE << " is not built (make windows)";
    const auto& c = GetParam();
    testing_x11::XServer x(1280, 1024);
    WinePrefix prefix(x.display());
    if (c.registry_key) prefix.reg_add(std::string(c.registry_key) + "\\" + kRuntimeClient, "pv", c.version);

    std::vector<std::string> args{XIUHE_WINDOWS_EXE};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    testing_x11::Process app("wine", args, prefix.env());
    const std::string dialog = wait_for_window(x.display(), "Error", app);
    ASSERT_FALSE(dialog.empty()) << "no \"Error\" window; stderr:\n" << app.stderr_text();
    EXPECT_FALSE(app.wait(0ms).exited) << "the dialog blocks until the user closes it";

    fs::create_directories(SCREENSHOT_DIR);
    EXPECT_TRUE(x.screenshot(std::string(SCREENSHOT_DIR) + "/windows-missing-runtime-" + c.name + ".ppm"));
    press(x.display(), dialog, c.dismiss_key);

    const auto status = app.wait(60s);
    ASSERT_TRUE(status.exited) << "still running after the dialog was closed";
    EXPECT_EQ(status.code, 101);
    const std::string err = unix_lines(app.stderr_text());
    EXPECT_NE(err.find(kMissingRuntime), std::string::npos) << err;
    EXPECT_NE(err.find("thread 'main' panicked at "), std::string::npos) << err;
    EXPECT_TRUE(fs::is_directory(prefix.local_app_data() / "ai.xiuhe.desktop"));
}

INSTANTIATE_TEST_SUITE_P(
    Wine, MissingRuntime,
    ::testing::Values(
        MissingRuntimeCase{"none", nullptr, nullptr, "Return", {"--ignored", "arguments"}},
        MissingRuntimeCase{"old_machine_wide", "HKLM\\Software\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients",
                           "85.0.0.0", "alt+F4", {}},
        MissingRuntimeCase{"placeholder_per_user", "HKCU\\Software\\Microsoft\\EdgeUpdate\\Clients", "0.0.0.0",
                           "Return", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WineRun, ARegisteredRuntimeOfTheMinimumVersionCountsAsPresent) {
    if (!fs::exists(XIUHE_WINDOWS_EXE)) GTEST_SKIP() << XIUHE_WINDOWS_EXE << " is not built (make windows)";
    testing_x11::XServer x(1280, 1024);
    WinePrefix prefix(x.display());
    prefix.reg_add(std::string("HKCU\\Software\\Microsoft\\EdgeUpdate\\Clients\\") + kRuntimeClient, "pv", "86.0.616.0");

    // No dialog: the process goes on to create the web view and reports that failure itself.
    auto r = testing_x11::run_program("wine", {XIUHE_WINDOWS_EXE}, prefix.env(), 120s);
    r.err = unix_lines(r.err);
    ASSERT_TRUE(r.status.exited) << "did not end by itself (a dialog?)";
    EXPECT_EQ(r.status.code, 101);
    EXPECT_NE(r.err.find(kCreationFailure), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Could not find the webview runtime"), std::string::npos) << r.err;
}

TEST(WineRun, AFileInPlaceOfTheDataFolderFailsWithTheSystemErrorAndNoDialog) {
    if (!fs::exists(XIUHE_WINDOWS_EXE)) GTEST_SKIP() << XIUHE_WINDOWS_EXE << " is not built (make windows)";
    testing_x11::XServer x(1280, 1024);
    WinePrefix prefix(x.display());
    std::ofstream(prefix.local_app_data() / "ai.xiuhe.desktop") << "in the way";

    auto r = testing_x11::run_program("wine", {XIUHE_WINDOWS_EXE}, prefix.env(), 120s);
    r.err = unix_lines(r.err);
    ASSERT_TRUE(r.status.exited) << "did not end by itself (a dialog?)";
    EXPECT_EQ(r.status.code, 101);
    // ERROR_ALREADY_EXISTS, in the system's words.
    const auto at = r.err.find("Failed to setup app: ");
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::string text = r.err.substr(at + 21, r.err.find('\n', at) - at - 21);
    EXPECT_TRUE(text.ends_with(" (os error 183)")) << text;
    EXPECT_GT(text.size(), std::string(" (os error 183)").size()) << "no description";
    EXPECT_TRUE(fs::is_regular_file(prefix.local_app_data() / "ai.xiuhe.desktop"));
}

}  // namespace
