// The Windows executable run under Wine: a fresh prefix per case, on a private X server.
// What the user sees without a usable WebView2 runtime, and how the process ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "windows_build.hpp"
#include "wine_support.hpp"
#include "x11_session.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using namespace wine_support;

constexpr const char* kRuntimeClient = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const char* kMissingRuntime =
    "Failed to setup app: runtime error: Could not find the webview runtime, make sure it is installed\n";
constexpr const char* kCreationFailure = "Failed to setup app: runtime error: failed to create webview: WebView2 error: ";

struct MissingRuntimeCase {
    const char* name;
    const char* registry_key;  // where a runtime version is recorded, or nothing
    const char* version;
    const char* dismiss_key;  // OK by Return, or the close command (Alt+F4) as cancellation
    std::vector<std::string> extra_args;
    testing_x11::Env loader_env;  // WebView2 loader overrides set for the program
};

// Test names and failure messages show the case by name.
void PrintTo(const MissingRuntimeCase& c, std::ostream* os) { *os << c.name; }

class MissingRuntime : public ::testing::TestWithParam<MissingRuntimeCase> {};

// No runtime, or only one older than the minimum: the "Error" dialog, then the fatal report and
// 101; the data folder exists all the same.
TEST_P(MissingRuntime, ShowsTheErrorDialogThenFailsWith101) {
    REQUIRE_WINDOWS_BUILD(XIUHE_WINDOWS_EXE);
    const auto& c = GetParam();
    testing_x11::XServer x(1280, 1024);
    Prefix prefix(x.display());
    if (c.registry_key) prefix.reg_add(std::string(c.registry_key) + "\\" + kRuntimeClient, "pv", "REG_SZ", c.version);

    std::vector<std::string> args{XIUHE_WINDOWS_EXE};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    auto env = prefix.env();
    for (const auto& [name, value] : c.loader_env) env[name] = value;
    testing_x11::Process app("wine", args, env);
    const std::string dialog = wait_for_window(x.display(), "Error", app);
    ASSERT_FALSE(dialog.empty()) << "no \"Error\" window; stderr:\n" << app.stderr_text();
    EXPECT_FALSE(app.wait(0ms).exited) << "the dialog blocks until the user closes it";

    fs::create_directories(SCREENSHOT_DIR);
    EXPECT_TRUE(x.screenshot(std::string(SCREENSHOT_DIR) + "/windows-missing-runtime-" + c.name + ".ppm"));
    // A key that arrives before the dialog has the focus is lost: press again until it closes.
    testing_x11::ExitStatus status;
    for (int attempt = 0; attempt < 6 && !status.exited; ++attempt) {
        press(x.display(), dialog, c.dismiss_key);  // fails once the dialog is gone; the status tells
        status = app.wait(10s);
    }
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
                           "Return", {}},
        // A usable stable runtime that the loader's overrides put out of reach.
        MissingRuntimeCase{"stable_but_only_beta_searched", "HKCU\\Software\\Microsoft\\EdgeUpdate\\Clients",
                           "120.0.2210.91", "Return", {}, {{"WEBVIEW2_RELEASE_CHANNELS", "1"}}},
        MissingRuntimeCase{"stable_but_pinned_to_an_empty_folder",
                           "HKCU\\Software\\Microsoft\\EdgeUpdate\\Clients", "120.0.2210.91", "Return", {},
                           {{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "C:\\windows\\temp"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WineRun, ARegisteredRuntimeOfTheMinimumVersionCountsAsPresent) {
    REQUIRE_WINDOWS_BUILD(XIUHE_WINDOWS_EXE);
    testing_x11::XServer x(1280, 1024);
    Prefix prefix(x.display());
    prefix.reg_add(std::string("HKCU\\Software\\Microsoft\\EdgeUpdate\\Clients\\") + kRuntimeClient, "pv", "REG_SZ", "86.0.616.0");

    // No dialog: the process goes on to create the web view and reports that failure itself.
    auto r = testing_x11::run_program("wine", {XIUHE_WINDOWS_EXE}, prefix.env(), 120s);
    r.err = unix_lines(r.err);
    ASSERT_TRUE(r.status.exited) << "did not end by itself (a dialog?)";
    EXPECT_EQ(r.status.code, 101);
    EXPECT_NE(r.err.find(kCreationFailure), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Could not find the webview runtime"), std::string::npos) << r.err;
}

TEST(WineRun, AFileInPlaceOfTheDataFolderFailsWithTheSystemErrorAndNoDialog) {
    REQUIRE_WINDOWS_BUILD(XIUHE_WINDOWS_EXE);
    testing_x11::XServer x(1280, 1024);
    Prefix prefix(x.display());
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
