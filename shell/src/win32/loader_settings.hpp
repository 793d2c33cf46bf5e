// What the WebView2 loader reads besides its search: registry strings, environment variables and
// its documented overrides. Shared by the runtime probe and the environment loader.
#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>

namespace shell::win32 {

// Edge Update client ids of the stable runtime, Beta, Dev and Canary: the loader's default order.
inline constexpr std::array<const wchar_t*, 4> kChannelClients = {
    L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
    L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",
    L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",
    L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}",
};

std::optional<std::wstring> registry_string(HKEY root, const std::wstring& key, const wchar_t* name);
// Nothing when unset or empty.
std::optional<std::wstring> environment(const wchar_t* name);
std::wstring module_path(HMODULE module);
// The environment variable, then the policy per machine, then per user, each keyed by the
// executable's file name or "*".
std::optional<std::wstring> loader_setting(const wchar_t* variable, const wchar_t* policy);

}  // namespace shell::win32
