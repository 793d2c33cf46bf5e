#include "win32/webview2/environment_options.hpp"

#include <cstring>

namespace shell::win32::webview2 {
namespace {

// The runtime frees what a getter hands out with CoTaskMemFree.
HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
    if (!out) return E_POINTER;
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!copy) {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    std::memcpy(copy, text.c_str(), bytes);
    *out = copy;
    return S_OK;
}

}  // namespace

EnvironmentOptions* EnvironmentOptions::create(std::wstring arguments, std::wstring language,
                                               std::wstring target_version) {
    auto* options = new EnvironmentOptions();
    options->arguments_ = std::move(arguments);
    options->language_ = std::move(language);
    options->target_version_ = std::move(target_version);
    return options;
}

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) { return copy_out(arguments_, value); }
HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
    arguments_ = value ? value : L"";
    return S_OK;
}
HRESULT EnvironmentOptions::get_Language(LPWSTR* value) { return copy_out(language_, value); }
HRESULT EnvironmentOptions::put_Language(LPCWSTR value) {
    language_ = value ? value : L"";
    return S_OK;
}
HRESULT EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
    return copy_out(target_version_, value);
}
HRESULT EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
    target_version_ = value ? value : L"";
    return S_OK;
}
HRESULT EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
    if (!allow) return E_POINTER;
    *allow = single_sign_on_;
    return S_OK;
}
HRESULT EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
    single_sign_on_ = allow;
    return S_OK;
}

std::wstring user_ui_locale_name() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const LCID lcid = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (LCIDToLocaleName(lcid, name, LOCALE_NAME_MAX_LENGTH, 0) <= 1) return {};
    return name;
}

std::wstring browser_arguments(const std::wstring* own_arguments, const std::wstring* proxy_scheme,
                               const std::wstring* proxy_host_port) {
    std::wstring arguments = own_arguments ? *own_arguments : kDefaultBrowserArguments;
    if (proxy_scheme && proxy_host_port) arguments += L" --proxy-server=" + *proxy_scheme + L"://" + *proxy_host_port;
    return arguments;
}

}  // namespace shell::win32::webview2
