// Run under Wine: our COM objects as the runtime sees them. Reference counts, QueryInterface, the
// option values, and each interface's slots called by their documented position in the vtable
// (IUnknown's three first), not through our own declarations. One line per check on stderr,
// "ok <name>" or "FAIL <name>: <detail>"; the exit status is the number of failures.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "win32/webview2/environment_options.hpp"
#include "win32/webview2/handlers.hpp"

namespace {

using namespace shell::win32::webview2;

int failures = 0;

void check(const char* name, bool ok, const std::string& detail = {}) {
    if (ok) std::fprintf(stderr, "ok %s\n", name);
    else std::fprintf(stderr, "FAIL %s: %s\n", name, detail.c_str());
    failures += ok ? 0 : 1;
}

std::string utf8(const wchar_t* text) {
    if (!text) return "(null)";
    char out[1024] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out - 1, nullptr, nullptr);
    return out;
}

// The function in slot `index` of `object`'s vtable.
template <typename Fn>
Fn slot(void* object, int index) {
    return reinterpret_cast<Fn>((*reinterpret_cast<void***>(object))[index]);
}

// Reads a string property through its getter slot and frees it the runtime's way.
std::string get_string(void* object, int index) {
    LPWSTR value = nullptr;
    const HRESULT hr = slot<HRESULT(STDMETHODCALLTYPE*)(void*, LPWSTR*)>(object, index)(object, &value);
    if (FAILED(hr)) return "(failed)";
    std::string text = utf8(value);
    CoTaskMemFree(value);
    return text;
}

const GUID kOther = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

void options() {
    IUnknown* options = EnvironmentOptions::create(kDefaultBrowserArguments, L"zh-CN", kTargetCompatibleVersion);

    void* as_options = nullptr;
    check("options_query_own_interface",
          SUCCEEDED(options->QueryInterface(kIID_EnvironmentOptions, &as_options)) && as_options == options);
    void* as_unknown = nullptr;
    check("options_query_iunknown", SUCCEEDED(options->QueryInterface(IID_IUnknown, &as_unknown)) && as_unknown == options);
    void* other = reinterpret_cast<void*>(1);
    check("options_query_other_interface",
          options->QueryInterface(kOther, &other) == E_NOINTERFACE && other == nullptr);
    check("options_query_null_out", options->QueryInterface(IID_IUnknown, nullptr) == E_POINTER);
    // 1 (creator) + 2 successful queries, then Release counts down.
    const ULONG after_add = options->AddRef();
    check("options_addref", after_add == 4, std::to_string(after_add));
    const ULONG after_release = options->Release();
    check("options_release", after_release == 3, std::to_string(after_release));
    options->Release();
    options->Release();

    // ICoreWebView2EnvironmentOptions: 3 get_/4 put_AdditionalBrowserArguments, 5/6 Language,
    // 7/8 TargetCompatibleBrowserVersion, 9/10 AllowSingleSignOnUsingOSPrimaryAccount.
    const std::string arguments = get_string(options, 3);
    check("options_arguments",
          arguments == "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
                       "--autoplay-policy=no-user-gesture-required",
          arguments);
    check("options_language", get_string(options, 5) == "zh-CN", get_string(options, 5));
    check("options_target_version", get_string(options, 7) == "143.0.3650.58", get_string(options, 7));
    BOOL sso = TRUE;
    const HRESULT sso_hr = slot<HRESULT(STDMETHODCALLTYPE*)(void*, BOOL*)>(options, 9)(options, &sso);
    check("options_single_sign_on_default_off", SUCCEEDED(sso_hr) && sso == FALSE);
    slot<HRESULT(STDMETHODCALLTYPE*)(void*, LPCWSTR)>(options, 6)(options, L"de-DE");
    check("options_put_language", get_string(options, 5) == "de-DE", get_string(options, 5));
    LPWSTR* null_out = nullptr;
    check("options_getter_null_out",
          slot<HRESULT(STDMETHODCALLTYPE*)(void*, LPWSTR*)>(options, 3)(options, null_out) == E_POINTER);
    check("options_last_release", options->Release() == 0);
}

void handlers() {
    // The handler's function lives as long as the handler; its captured state tells when it goes.
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = alive;
    HRESULT seen_result = S_OK;
    void* seen_environment = nullptr;
    auto* handler = EnvironmentCompleted::create([alive, &seen_result, &seen_environment](
                                                     HRESULT result, ICoreWebView2Environment* environment) {
        seen_result = result;
        seen_environment = environment;
        return S_FALSE;
    });
    alive.reset();
    void* same = nullptr;
    check("handler_query_own_interface",
          SUCCEEDED(handler->QueryInterface(kIID_EnvironmentCompletedHandler, &same)) && same == handler);
    void* wrong = reinterpret_cast<void*>(1);
    check("handler_query_other_handler_interface",
          handler->QueryInterface(kIID_ControllerCompletedHandler, &wrong) == E_NOINTERFACE && wrong == nullptr);
    // Invoke is slot 3.
    void* fake_environment = reinterpret_cast<void*>(0x1234);
    const HRESULT returned = slot<HRESULT(STDMETHODCALLTYPE*)(void*, HRESULT, void*)>(handler, 3)(
        handler, E_ACCESSDENIED, fake_environment);
    check("handler_invoke_passes_arguments",
          seen_result == E_ACCESSDENIED && seen_environment == fake_environment && returned == S_FALSE);
    handler->Release();
    check("handler_alive_while_referenced", !watch.expired());
    check("handler_last_release", handler->Release() == 0 && watch.expired());

    // The event handlers: sender and arguments reach the function.
    void* seen_sender = nullptr;
    void* seen_args = nullptr;
    auto* message = WebMessageReceived::create([&](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
        seen_sender = sender;
        seen_args = args;
        return S_OK;
    });
    void* q = nullptr;
    check("message_handler_query",
          SUCCEEDED(message->QueryInterface(kIID_WebMessageReceivedEventHandler, &q)) && q == message);
    message->Release();
    slot<HRESULT(STDMETHODCALLTYPE*)(void*, void*, void*)>(message, 3)(message, reinterpret_cast<void*>(1),
                                                                      reinterpret_cast<void*>(2));
    check("message_handler_invoke", seen_sender == reinterpret_cast<void*>(1) && seen_args == reinterpret_cast<void*>(2));
    check("message_handler_last_release", message->Release() == 0);

    LPCWSTR seen_text = nullptr;
    auto* script = ExecuteScriptCompleted::create([&](HRESULT, LPCWSTR text) {
        seen_text = text;
        return S_OK;
    });
    slot<HRESULT(STDMETHODCALLTYPE*)(void*, HRESULT, LPCWSTR)>(script, 3)(script, S_OK, L"{}");
    check("script_handler_invoke", seen_text && std::wstring(seen_text) == L"{}");
    check("script_handler_last_release", script->Release() == 0);
}

void arguments_and_locale() {
    check("arguments_default", browser_arguments(nullptr, nullptr, nullptr) == kDefaultBrowserArguments);
    const std::wstring own = L"--mute-audio", scheme = L"socks5", host = L"127.0.0.1:1080";
    check("arguments_own_replace_default", browser_arguments(&own, nullptr, nullptr) == L"--mute-audio");
    check("arguments_proxy_appended", browser_arguments(nullptr, &scheme, &host) ==
                                          std::wstring(kDefaultBrowserArguments) +
                                              L" --proxy-server=socks5://127.0.0.1:1080");
    // The language follows the user's UI language: the test sets Wine's locale.
    std::fprintf(stderr, "locale %s\n", utf8(user_ui_locale_name().c_str()).c_str());
}

}  // namespace

int main() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    options();
    handlers();
    arguments_and_locale();
    std::fflush(stderr);
    return failures;
}
