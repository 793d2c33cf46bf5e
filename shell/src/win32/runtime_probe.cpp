// Where the runtime is recorded, as Microsoft documents it for WebView2 applications:
//  - the evergreen WebView2 Runtime and the non-stable Edge channels each register a client of
//    Edge Update whose "pv" value is the installed version ("0.0.0.0" or empty: not installed),
//    per machine under HKLM\SOFTWARE\WOW6432Node (or without it) and per user under HKCU;
//  - WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, or the BrowserExecutableFolder policy, points the loader
//    at one runtime folder instead of any installation;
//  - WEBVIEW2_RELEASE_CHANNELS, or the ReleaseChannels policy, limits the channels searched.
// Policies live under Software\Policies\Microsoft\Edge\WebView2\<name>, per machine before per
// user, with the executable's file name or "*" as the value name.
#include "win32/runtime_probe.hpp"

#include <windows.h>

#include <array>
#include <optional>
#include <string>

#include "core/runtime_version.hpp"
#include "win32/loader_settings.hpp"
#include "win32/text.hpp"

namespace shell::win32 {
namespace {

std::optional<std::string> file_version(const std::wstring& path) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0) return {};
    std::string data(size, '\0');
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return {};
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info) return {};
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info->dwFileVersionLS)) + "." + std::to_string(LOWORD(info->dwFileVersionLS));
}

bool channel_installed(const wchar_t* client) {
    const std::wstring machine_key = std::wstring(L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\") + client;
    const std::wstring native_key = std::wstring(L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\") + client;
    const std::wstring user_key = std::wstring(L"Software\\Microsoft\\EdgeUpdate\\Clients\\") + client;
    const std::pair<HKEY, const std::wstring*> places[] = {
        {HKEY_LOCAL_MACHINE, &machine_key}, {HKEY_LOCAL_MACHINE, &native_key}, {HKEY_CURRENT_USER, &user_key}};
    for (const auto& [root, key] : places) {
        if (auto pv = registry_string(root, *key, L"pv"); pv && runtime_version::usable(narrow(*pv))) return true;
    }
    return false;
}

}  // namespace

bool webview2_runtime_present() {
    if (auto folder = loader_setting(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"BrowserExecutableFolder")) {
        // A pinned folder replaces the search: it alone decides.
        std::wstring exe = *folder;
        if (!exe.empty() && exe.back() != L'\\' && exe.back() != L'/') exe += L'\\';
        exe += L"msedgewebview2.exe";
        const auto version = file_version(exe);
        return version && runtime_version::usable(*version);
    }
    unsigned channels = runtime_version::kAllChannels;
    if (auto list = loader_setting(L"WEBVIEW2_RELEASE_CHANNELS", L"ReleaseChannels"))
        channels = runtime_version::parse_channels(narrow(*list));
    for (std::size_t i = 0; i < kChannelClients.size(); ++i) {
        if ((channels & (1u << i)) && channel_installed(kChannelClients[i])) return true;
    }
    return false;
}

}  // namespace shell::win32
