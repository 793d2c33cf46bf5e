// The environment options we hand the runtime (ICoreWebView2EnvironmentOptions, implemented by us).
#pragma once

#include <string>

#include "win32/webview2/com.hpp"
#include "win32/webview2/com_object.hpp"

namespace shell::win32::webview2 {

// The engine arguments of a window that names neither a proxy nor arguments of its own.
inline constexpr const wchar_t* kDefaultBrowserArguments =
    L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required";
inline constexpr const wchar_t* kTargetCompatibleVersion = L"143.0.3650.58";

class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions, kIID_EnvironmentOptions> {
public:
    // One reference, owned by the caller.
    static EnvironmentOptions* create(std::wstring arguments, std::wstring language, std::wstring target_version);

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;

private:
    EnvironmentOptions() = default;
    std::wstring arguments_, language_, target_version_;
    BOOL single_sign_on_ = FALSE;  // the runtime's default
};

// The locale name of the user's default UI language ("zh-CN"); empty when the system has none.
std::wstring user_ui_locale_name();

// The engine arguments for a window: its own when it names them, else the default; a proxy is
// appended as " --proxy-server=<scheme>://host:port".
std::wstring browser_arguments(const std::wstring* own_arguments, const std::wstring* proxy_scheme,
                               const std::wstring* proxy_host_port);

}  // namespace shell::win32::webview2
