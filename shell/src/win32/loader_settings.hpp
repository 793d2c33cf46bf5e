// What the WebView2 loader reads besides its search: where installed runtimes are registered,
// and its documented overrides (environment variables and policies). Shared by the runtime
// check and our loader layer.
//
//  - The evergreen WebView2 Runtime and the non-stable Edge channels each register a client of
//    Edge Update whose "pv" value is the installed version ("0.0.0.0" or empty: not installed),
//    per machine under HKLM\SOFTWARE\WOW6432Node (or without it) and per user under HKCU.
//  - Policies live under Software\Policies\Microsoft\Edge\WebView2\<name>, per machine before per
//    user, with the executable's file name or "*" as the value name.
#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>

namespace shell::win32 {

struct Channel {
    const wchar_t* client;  // Edge Update client id
    const wchar_t* folder;  // folder under Microsoft\ that holds Application\<version>
};
// Stable runtime, Beta, Dev, Canary: the loader's default search order and the bits of a channel
// selection (bit 0 the runtime ... bit 3 Canary).
inline constexpr std::array<Channel, 4> kChannels = {{
    {L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", L"EdgeWebView"},
    {L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}", L"Edge Beta"},
    {L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}", L"Edge Dev"},
    {L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}", L"Edge SxS"},
}};

// Where a channel's client may be registered, in the loader's order.
struct Registration {
    HKEY root;
    std::wstring key;
    bool per_user;
};
std::array<Registration, 3> registrations(const Channel& channel);

// The environment variable, then the policy per machine, then per user, each keyed by the
// executable's file name or "*".
std::optional<std::wstring> loader_setting(const wchar_t* variable, const wchar_t* policy);

// The channels to search: WEBVIEW2_RELEASE_CHANNELS or the ReleaseChannels policy, else all.
unsigned selected_channels();

}  // namespace shell::win32
