// The WebView2 web view of a window: environment, controller, settings, the local origin and the
// page-command bridge, then the first URL. The runtime completes each creation later, through the
// window thread's messages, while the window is already on screen; the loop keeps running.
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

Failure creation_failure(HRESULT hr) {
    return fail("runtime error: failed to create webview: WebView2 error: " + hresult_text(hr));
}

// A completion handler's body, run only while its web view lives.
template <typename F>
auto guarded(const std::shared_ptr<bool>& alive, F body) {
    return [alive, body](auto... args) -> HRESULT {
        if (*alive) body(args...);
        return S_OK;
    };
}

class WebView2View final : public WebView {
public:
    WebView2View(HWND window, const WebViewRequest& request)
        : window_(window),
          settings_(request.settings),
          context_(request.context),
          first_(request.first),
          bridge_(request.bridge),
          ready_(request.ready),
          failed_(request.failed),
          alive_(std::make_shared<bool>(true)) {}

    ~WebView2View() override {
        *alive_ = false;  // completions still on their way find nobody
        if (view_) {
            view_->remove_WebResourceRequested(resource_token_);
            view_->remove_WebMessageReceived(message_token_);
            view_->remove_ProcessFailed(failure_token_);
        }
        if (controller_) controller_->Close();  // drops the runtime's references to our handlers
    }

    void resize(const RECT& client) override {
        if (controller_) controller_->put_Bounds(client);
    }

    void focus() override {
        if (controller_) controller_->MoveFocus(kMoveFocusProgrammatic);
    }

    void parent_moved() override {
        if (controller_) controller_->NotifyParentWindowPositionChanged();
    }

    // Starts the environment's creation; the rest follows from its completion.
    Result<void> start(const std::string& profile_folder) {
        const WindowConfig& s = settings_;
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
        auto handler = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::adopt(
            EnvironmentCompleted::create(guarded(alive_, [this](HRESULT result, ICoreWebView2Environment* environment) {
                if (FAILED(result) || !environment) return fail_with(FAILED(result) ? result : E_POINTER);
                environment_ = ComPtr<ICoreWebView2Environment>::share(environment);
                create_controller();
            })));
        if (const HRESULT hr = start_environment_creation(widen(profile_folder), options.get(), handler.get());
            FAILED(hr))
            return creation_failure(hr);
        return {};
    }

private:
    void fail_with(HRESULT hr) { failed_(creation_failure(hr)); }

    void create_controller() {
        auto handler = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::adopt(
            ControllerCompleted::create(guarded(alive_, [this](HRESULT result, ICoreWebView2Controller* controller) {
                if (FAILED(result) || !controller) return fail_with(FAILED(result) ? result : E_POINTER);
                controller_ = ComPtr<ICoreWebView2Controller>::share(controller);
                if (const HRESULT hr = set_up(); FAILED(hr)) return fail_with(hr);
                ready_();
            })));
        if (const HRESULT hr = environment_->CreateCoreWebView2Controller(window_, handler.get()); FAILED(hr))
            fail_with(hr);
    }

    // The controller has arrived: fit it, give it the keyboard if the window has it, set it up and
    // open the first URL.
    HRESULT set_up() {
        RECT client{};
        GetClientRect(window_, &client);
        controller_->put_Bounds(client);
        if (GetActiveWindow() == window_) controller_->MoveFocus(kMoveFocusProgrammatic);
        if (const HRESULT hr = controller_->get_CoreWebView2(view_.put()); FAILED(hr) || !view_)
            return FAILED(hr) ? hr : E_POINTER;
        if (const HRESULT hr = apply_settings(); FAILED(hr)) return hr;
        if (const HRESULT hr = serve_local_scheme(view_.get(), ComPtr<ICoreWebView2Environment>::share(environment_.get()),
                                                  context_.assets.get(), first_.origin, settings_.use_https_scheme,
                                                  &resource_token_);
            FAILED(hr))
            return hr;
        if (const HRESULT hr = attach_bridge(view_.get(), bridge_, settings_.label, &message_token_); FAILED(hr))
            return hr;
        if (const HRESULT hr = watch_processes(); FAILED(hr)) return hr;
        return view_->Navigate(widen(first_.url).c_str());
    }

    HRESULT apply_settings() {
        const WindowConfig& s = settings_;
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

    // A renderer that died or hangs is replaced by loading the page again; without its browser
    // process the web view is gone for good, and so is the application, with a report.
    HRESULT watch_processes() {
        auto handler = ComPtr<ICoreWebView2ProcessFailedEventHandler>::adopt(
            ProcessFailed::create(guarded(alive_, [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                int kind = -1;
                if (!args || FAILED(args->get_ProcessFailedKind(&kind))) return;
                if (kind == kRenderProcessExited || kind == kRenderProcessUnresponsive) view_->Reload();
                else if (kind == kBrowserProcessExited) failed_(fail("runtime error: the WebView2 browser process exited"));
            })));
        return view_->add_ProcessFailed(handler.get(), &failure_token_);
    }

    HWND window_;
    const WindowConfig& settings_;
    const Context& context_;
    local_origin::FirstUrl first_;
    const BridgeDispatcher& bridge_;
    std::function<void()> ready_;
    std::function<void(Failure)> failed_;
    std::shared_ptr<bool> alive_;
    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> view_;
    EventToken resource_token_{}, message_token_{}, failure_token_{};
};

}  // namespace

Result<std::unique_ptr<WebView>> create_web_view(HWND window, const WebViewRequest& request) {
    auto view = std::make_unique<WebView2View>(window, request);
    if (auto started = view->start(request.profile_folder); !started) return std::move(started).failure();
    return std::unique_ptr<WebView>(std::move(view));
}

}  // namespace shell::win32
