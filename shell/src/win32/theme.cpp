// The system has no documented call for dark menus and frames; uxtheme exports the switches by
// ordinal only, from build 17763 on:
//   104  RefreshImmersiveColorPolicyState()
//   132  ShouldAppsUseDarkMode() -> bool
//   133  AllowDarkModeForWindow(HWND, bool)
//   135  AllowDarkModeForApp(bool) up to build 18361; SetPreferredAppMode(mode) from 18362,
//        where mode 1 means "allow dark".
// Each is looked up at run time and skipped when absent. The frame colour itself is set with
// the documented DwmSetWindowAttribute.
#include "win32/theme.hpp"

#include <dwmapi.h>

#include "core/window_theme.hpp"
#include "win32/os_version.hpp"

namespace shell::win32 {
namespace {

HMODULE uxtheme() {
    static HMODULE module = LoadLibraryExW(L"uxtheme.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module;
}

template <typename Fn>
Fn ordinal(WORD n) {
    HMODULE m = uxtheme();
    return m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, MAKEINTRESOURCEA(n)))) : nullptr;
}

bool dark_mode_supported() {
    const auto v = os_version();
    return window_theme::dark_mode_supported(v.major, v.minor, v.build);
}

std::optional<std::uint32_t> apps_use_light_theme() {
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS rc = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                    L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    return value;
}

bool system_prefers_dark() {
    using ShouldAppsUseDarkModeFn = bool(WINAPI*)();
    auto should = ordinal<ShouldAppsUseDarkModeFn>(132);
    return should && should();
}

bool high_contrast() {
    HIGHCONTRASTA hc{};
    hc.cbSize = sizeof hc;
    return SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) && (hc.dwFlags & HCF_HIGHCONTRASTON);
}

}  // namespace

void opt_process_into_dark_mode() {
    if (!dark_mode_supported()) return;
    // Both forms take 1: "allow dark" (SetPreferredAppMode) or TRUE (AllowDarkModeForApp).
    using AllowForAppFn = int(WINAPI*)(int);
    using RefreshFn = void(WINAPI*)();
    if (auto allow = ordinal<AllowForAppFn>(135)) allow(1);
    if (auto refresh = ordinal<RefreshFn>(104)) refresh();
}

void opt_window_into_dark_mode(HWND window) {
    if (!dark_mode_supported()) return;
    using AllowForWindowFn = bool(WINAPI*)(HWND, bool);
    if (auto allow = ordinal<AllowForWindowFn>(133)) allow(window, true);
}

Theme apply_theme(HWND window, std::optional<Theme> preferred, bool repaint) {
    const auto v = os_version();
    window_theme::Inputs in;
    in.dark_mode_supported = window_theme::dark_mode_supported(v.major, v.minor, v.build);
    if (!in.dark_mode_supported) return Theme::light;
    in.preferred = preferred;
    if (!preferred) {
        in.apps_use_light_theme = apps_use_light_theme();
        if (!in.apps_use_light_theme) in.system_prefers_dark = system_prefers_dark();
        in.high_contrast = high_contrast();
    }
    const Theme theme = window_theme::decide(in);
    if (const auto attribute = window_theme::dark_frame_attribute(v.major, v.minor, v.build)) {
        const BOOL dark = theme == Theme::dark;
        DwmSetWindowAttribute(window, *attribute, &dark, sizeof dark);  // failure keeps the frame as is
    }
    if (repaint) {
        const bool active = GetActiveWindow() == window;
        SendMessageW(window, WM_NCACTIVATE, !active, 0);
        SendMessageW(window, WM_NCACTIVATE, active, 0);
    }
    return theme;
}

}  // namespace shell::win32
