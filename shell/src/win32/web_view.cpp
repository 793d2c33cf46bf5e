// The WebView2 web view of a window: environment, controller, settings, the local origin and the
// page-command bridge, then the first URL.
#include <memory>
#include <string>

#include "win32/backend.hpp"
#include "win32/system.hpp"
#include "win32/webview2/environment_options.hpp"
#include "win32/webview2/handlers.hpp"
#include "win32/webview2/loader.hpp"
#include "win32/webview2/parts.hpp"

namespace shell::win32 {
namespace {

using namespace webview2;

// Keeps the thread's messages flowing (the runtime completes through them) until `done`. False
// when the loop is asked to end first; the quit request is put back for the event loop.
bool pump_until(const bool& done) {
    MSG msg;
    while (!done) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1) return false;
        if (got == 0) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

// The outcome of one asynchronous creation, shared with its handler: the handler may outlive
// the wait when the loop ends first.
template <typename T>
struct Pending {
    bool done = false;
    HRESULT result = E_FAIL;
    ComPtr<T> value;
};

// Starts one asynchronous creation, whose completion handler is a `Completed`, and waits for it
// while the thread's messages keep flowing. S_OK with the object in `out`, or the failure.
template <typename Completed, typename T, typename Start>
HRESULT await_creation(Start start, ComPtr<T>& out) {
    auto pending = std::make_shared<Pending<T>>();
    auto handler = ComPtr<typename Completed::Interface>::adopt(Completed::create([pending](HRESULT result, T* created) {
        pending->result = result;
        if (SUCCEEDED(result)) pending->value = ComPtr<T>::share(created);
        pending->done = true;
        return S_OK;
    }));
    if (const HRESULT hr = start(handler.get()); FAILED(hr)) return hr;
    if (!pump_until(pending->done)) return E_ABORT;
    if (FAILED(pending->result)) return pending->result;
    if (!pending->value) return E_POINTER;
    out = std::move(pending->value);
    return S_OK;
}

std::string failure(HRESULT hr) { return "failed to create webview: WebView2 error: " + hresult_text(hr); }

class WebView2View final : public WebView {
public:
    ~WebView2View() override {
        if (view_) {
            view_->remove_WebResourceRequested(resource_token_);
            view_->remove_WebMessageReceived(message_token_);
        }
        if (controller_) controller_->Close();  // drops the runtime's references to our handlers
    }

    void resize(const RECT& client) override {
        if (controller_) controller_->put_Bounds(client);
    }

    // Nothing on success, else the error text after "runtime error: ".
    std::optional<std::string> create(HWND window, const WebViewRequest& request) {
        const WindowConfig& s = request.settings;

        // The environment.
        const std::wstring own = s.additional_browser_args ? widen(*s.additional_browser_args) : std::wstring();
        std::wstring proxy_scheme, proxy_host_port;
        if (s.proxy_url) {
            proxy_scheme = s.proxy_url->scheme() == "socks5" ? L"socks5" : L"http";
            proxy_host_port = widen(s.proxy_url->host());
            if (s.proxy_url->port()) proxy_host_port += L":" + std::to_wstring(*s.proxy_url->port());
        }
        auto options = ComPtr<ICoreWebView2EnvironmentOptions>::adopt(EnvironmentOptions::create(
            browser_arguments(s.additional_browser_args ? &own : nullptr, s.proxy_url ? &proxy_scheme : nullptr,
                              s.proxy_url ? &proxy_host_port : nullptr),
            user_ui_locale_name(), kTargetCompatibleVersion));
        if (const HRESULT hr = await_creation<EnvironmentCompleted>(
                [&](auto* handler) {
                    return start_environment_creation(widen(request.profile_folder), options.get(), handler);
                },
                environment_);
            FAILED(hr))
            return failure(hr);

        // The web view in the window.
        if (const HRESULT hr = await_creation<ControllerCompleted>(
                [&](auto* handler) { return environment_->CreateCoreWebView2Controller(window, handler); }, controller_);
            FAILED(hr))
            return failure(hr);
        if (const HRESULT hr = controller_->get_CoreWebView2(view_.put()); FAILED(hr) || !view_)
            return failure(FAILED(hr) ? hr : E_POINTER);

        if (const HRESULT hr = apply_settings(s); FAILED(hr)) return failure(hr);
        if (const HRESULT hr = serve_local_scheme(view_.get(), ComPtr<ICoreWebView2Environment>::share(environment_.get()),
                                                  request.context.assets.get(), request.first.origin, s.use_https_scheme,
                                                  &resource_token_);
            FAILED(hr))
            return failure(hr);
        if (const HRESULT hr = attach_bridge(view_.get(), request.bridge, s.label, &message_token_); FAILED(hr))
            return failure(hr);
        if (const HRESULT hr = view_->Navigate(widen(request.first.url).c_str()); FAILED(hr)) return failure(hr);
        return std::nullopt;
    }

private:
    HRESULT apply_settings(const WindowConfig& s) {
        ComPtr<ICoreWebView2Settings> settings;
        HRESULT hr = view_->get_Settings(settings.put());
        if (FAILED(hr) || !settings) return FAILED(hr) ? hr : E_POINTER;
        const HRESULT results[] = {
            settings->put_IsStatusBarEnabled(FALSE),
            settings->put_IsScriptEnabled(s.javascript_enabled ? TRUE : FALSE),
            settings->put_AreDevToolsEnabled(s.devtools.value_or(false) ? TRUE : FALSE),
            settings->put_AreDefaultContextMenusEnabled(TRUE),
            settings->put_IsZoomControlEnabled(s.zoom_hotkeys_enabled ? TRUE : FALSE),
        };
        for (const HRESULT r : results)
            if (FAILED(r)) return r;
        // Later settings exist from later runtimes on; an older runtime keeps its defaults.
        if (s.user_agent) {
            ComPtr<ICoreWebView2Settings2> s2;
            if (SUCCEEDED(settings->QueryInterface(kIID_Settings2, reinterpret_cast<void**>(s2.put()))) && s2)
                s2->put_UserAgent(widen(*s.user_agent).c_str());
        }
        ComPtr<ICoreWebView2Settings4> s4;
        if (SUCCEEDED(settings->QueryInterface(kIID_Settings4, reinterpret_cast<void**>(s4.put()))) && s4)
            s4->put_IsGeneralAutofillEnabled(s.autofill ? TRUE : FALSE);
        ComPtr<ICoreWebView2Settings5> s5;
        if (SUCCEEDED(settings->QueryInterface(kIID_Settings5, reinterpret_cast<void**>(s5.put()))) && s5)
            s5->put_IsPinchZoomEnabled(s.zoom_hotkeys_enabled ? TRUE : FALSE);
        ComPtr<ICoreWebView2Settings6> s6;
        if (SUCCEEDED(settings->QueryInterface(kIID_Settings6, reinterpret_cast<void**>(s6.put()))) && s6)
            s6->put_IsSwipeNavigationEnabled(FALSE);
        ComPtr<ICoreWebView2Settings9> s9;
        if (SUCCEEDED(settings->QueryInterface(kIID_Settings9, reinterpret_cast<void**>(s9.put()))) && s9)
            s9->put_IsNonClientRegionSupportEnabled(TRUE);
        return S_OK;
    }

    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> view_;
    EventToken resource_token_{}, message_token_{};
};

}  // namespace

Result<std::unique_ptr<WebView>> create_web_view(HWND window, const WebViewRequest& request) {
    auto view = std::make_unique<WebView2View>();
    if (auto failed = view->create(window, request)) return fail("runtime error: " + *failed);
    return std::unique_ptr<WebView>(std::move(view));
}

}  // namespace shell::win32
