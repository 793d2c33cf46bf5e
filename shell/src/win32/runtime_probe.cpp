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
#include "win32/text.hpp"

namespace shell::win32 {
namespace {

// Stable runtime, Beta, Dev, Canary: bit i of a channel mask.
constexpr std::array<const wchar_t*, 4> kChannelClients = {
    L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
    L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",
    L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",
    L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}",
};

std::optional<std::wstring> registry_string(HKEY root, const std::wstring& key, const wchar_t* name) {
    DWORD size = 0;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) return {};
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS) return {};
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value;
}

std::optional<std::wstring> environment(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    if (value.empty()) return {};
    return value;
}

std::wstring executable_name() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The environment variable first, then the policy per machine, then per user.
std::optional<std::wstring> loader_setting(const wchar_t* variable, const wchar_t* policy) {
    if (auto value = environment(variable)) return value;
    const std::wstring key = std::wstring(L"Software\\Policies\\Microsoft\\Edge\\WebView2\\") + policy;
    const std::wstring exe = executable_name();
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        if (auto value = registry_string(root, key, exe.c_str())) return value;
        if (auto value = registry_string(root, key, L"*")) return value;
    }
    return {};
}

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
