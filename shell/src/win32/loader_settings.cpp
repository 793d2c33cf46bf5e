#include "win32/loader_settings.hpp"

#include "win32/runtime_version.hpp"
#include "win32/system.hpp"

namespace shell::win32 {

std::array<Registration, 3> registrations(const Channel& channel) {
    const std::wstring clients = L"Microsoft\\EdgeUpdate\\Clients\\";
    return {{{HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\" + clients + channel.client, false},
             {HKEY_LOCAL_MACHINE, L"SOFTWARE\\" + clients + channel.client, false},
             {HKEY_CURRENT_USER, L"Software\\" + clients + channel.client, true}}};
}

std::optional<std::wstring> loader_setting(const wchar_t* variable, const wchar_t* policy) {
    if (auto value = environment(variable)) return value;
    const std::wstring key = std::wstring(L"Software\\Policies\\Microsoft\\Edge\\WebView2\\") + policy;
    const std::wstring path = module_path(nullptr);
    const auto slash = path.find_last_of(L"\\/");
    const std::wstring exe = slash == std::wstring::npos ? path : path.substr(slash + 1);
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        if (auto value = registry_string(root, key, exe.c_str())) return value;
        if (auto value = registry_string(root, key, L"*")) return value;
    }
    return {};
}

unsigned selected_channels() {
    if (auto list = loader_setting(L"WEBVIEW2_RELEASE_CHANNELS", L"ReleaseChannels"))
        return runtime_version::parse_channels(narrow(*list));
    return runtime_version::kAllChannels;
}

}  // namespace shell::win32
