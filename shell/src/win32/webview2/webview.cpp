// The WebView2 binding behind the window's web view seam: environment, web view, settings, the
// local origin and the page-command bridge.
#include <shlwapi.h>

#include <memory>
#include <string>

#include "core/asset_protocol.hpp"
#include "core/bridge_dispatch.hpp"
#include "core/http_local_origin.hpp"
#include "core/local_origin.hpp"
#include "win32/text.hpp"
#include "win32/webview.hpp"
#include "win32/webview2/bridge_script.hpp"
#include "win32/webview2/com.hpp"
#include "win32/webview2/environment_options.hpp"
#include "win32/webview2/handlers.hpp"
#include "win32/webview2/loader.hpp"

namespace shell::win32 {
namespace {

using namespace webview2;


// A string the runtime allocated, freed the runtime's way.
struct CoString {
    LPWSTR p = nullptr;
    ~CoString() { CoTaskMemFree(p); }
    std::string utf8() const { return p ? narrow(p) : std::string(); }
};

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

std::string failure(HRESULT hr) { return "failed to create webview: WebView2 error: " + hresult_text(hr); }

struct FirstUrl {
    std::string url;     // what the web view navigates to
    std::string origin;  // the web view origin, fixed now
};

FirstUrl first_url(const WindowConfig& s) {
    if (const auto* url = std::get_if<Url>(&s.url))
        return {url->href(), local_origin::webview_origin(*url, s.use_https_scheme)};
    std::string_view path = std::get<AppPath>(s.url).path;
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    const auto local = Url::parse(local_origin::app_url(path));
    return {http_local_origin::origin(s.use_https_scheme) + "/" + std::string(path),
            local ? local_origin::webview_origin(*local, s.use_https_scheme) : "null"};
}

const char* reason_phrase(int status) { return status == 200 ? "OK" : status == 500 ? "Internal Server Error" : ""; }

class WebView2View final : public WebView {
public:
    WebView2View(const Context& context, const WindowConfig& s)
        : assets_(context.assets ? context.assets.get() : &asset_protocol::no_assets()),
          https_(s.use_https_scheme),
          label_(s.label),
          bridge_(context, LocalOriginForm::http_host, s.use_https_scheme) {}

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
    std::optional<std::string> create(HWND window, const WindowConfig& s, const std::wstring& data_folder) {
        const FirstUrl first = first_url(s);
        origin_ = first.origin;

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
        auto environment = std::make_shared<Pending<ICoreWebView2Environment>>();
        auto on_environment = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::adopt(
            EnvironmentCompleted::create([environment](HRESULT result, ICoreWebView2Environment* created) {
                environment->result = result;
                if (SUCCEEDED(result)) environment->value = ComPtr<ICoreWebView2Environment>::share(created);
                environment->done = true;
                return S_OK;
            }));
        if (const HRESULT hr = start_environment_creation(data_folder, options.get(), on_environment.get()); FAILED(hr))
            return failure(hr);
        if (!pump_until(environment->done)) return failure(E_ABORT);
        if (FAILED(environment->result)) return failure(environment->result);
        if (!environment->value) return failure(E_POINTER);
        environment_ = std::move(environment->value);

        // The web view in the window.
        auto controller = std::make_shared<Pending<ICoreWebView2Controller>>();
        auto on_controller = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::adopt(
            ControllerCompleted::create([controller](HRESULT result, ICoreWebView2Controller* created) {
                controller->result = result;
                if (SUCCEEDED(result)) controller->value = ComPtr<ICoreWebView2Controller>::share(created);
                controller->done = true;
                return S_OK;
            }));
        if (const HRESULT hr = environment_->CreateCoreWebView2Controller(window, on_controller.get()); FAILED(hr))
            return failure(hr);
        if (!pump_until(controller->done)) return failure(E_ABORT);
        if (FAILED(controller->result)) return failure(controller->result);
        if (!controller->value) return failure(E_POINTER);
        controller_ = std::move(controller->value);
        if (const HRESULT hr = controller_->get_CoreWebView2(view_.put()); FAILED(hr) || !view_)
            return failure(FAILED(hr) ? hr : E_POINTER);

        if (const HRESULT hr = apply_settings(s); FAILED(hr)) return failure(hr);
        if (const HRESULT hr = serve_local_origin(); FAILED(hr)) return failure(hr);
        if (const HRESULT hr = attach_bridge(); FAILED(hr)) return failure(hr);
        if (const HRESULT hr = view_->Navigate(widen(first.url).c_str()); FAILED(hr)) return failure(hr);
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

    HRESULT serve_local_origin() {
        const std::wstring filter = widen(http_local_origin::request_filter(https_));
        if (const HRESULT hr = view_->AddWebResourceRequestedFilter(filter.c_str(), kResourceContextAll); FAILED(hr))
            return hr;
        auto handler = ComPtr<ICoreWebView2WebResourceRequestedEventHandler>::adopt(WebResourceRequested::create(
            [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return serve(args); }));
        return view_->add_WebResourceRequested(handler.get(), &resource_token_);
    }

    HRESULT serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
        if (!args) return E_POINTER;
        ComPtr<ICoreWebView2WebResourceRequest> request;
        if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
        CoString uri;
        if (FAILED(request->get_Uri(&uri.p))) return S_OK;
        const auto url = http_local_origin::protocol_url(uri.utf8(), https_);
        if (!url) return S_OK;  // not ours: the request goes on as it would

        const asset_protocol::Response response = asset_protocol::handle(*assets_, *url, origin_);
        IStream* body = SHCreateMemStream(response.body.empty() ? nullptr : response.body.data(),
                                          static_cast<UINT>(response.body.size()));
        if (!body) return E_OUTOFMEMORY;
        auto stream = ComPtr<IStream>::adopt(body);
        std::string headers;
        for (const auto& [name, value] : response.headers()) {
            if (!headers.empty()) headers += "\r\n";
            headers += std::string(name) + ": " + std::string(value);
        }
        ComPtr<ICoreWebView2WebResourceResponse> answer;
        const HRESULT hr = environment_->CreateWebResourceResponse(
            stream.get(), response.status, widen(reason_phrase(response.status)).c_str(), widen(headers).c_str(),
            answer.put());
        if (FAILED(hr)) return hr;
        return args->put_Response(answer.get());
    }

    HRESULT attach_bridge() {
        auto added = ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::adopt(
            AddScriptCompleted::create([](HRESULT, LPCWSTR) { return S_OK; }));
        if (const HRESULT hr = view_->AddScriptToExecuteOnDocumentCreated(kBridgeScript, added.get()); FAILED(hr))
            return hr;
        auto handler = ComPtr<ICoreWebView2WebMessageReceivedEventHandler>::adopt(WebMessageReceived::create(
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) { return on_message(args); }));
        return view_->add_WebMessageReceived(handler.get(), &message_token_);
    }

    HRESULT on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
        if (!args) return E_POINTER;
        CoString source, text;
        if (FAILED(args->get_Source(&source.p))) return S_OK;
        if (FAILED(args->TryGetWebMessageAsString(&text.p)) || !text.p) return S_OK;  // not a bridge call
        const auto answer = bridge_.answer(text.utf8(), source.utf8(), label_, label_);
        if (answer) view_->PostWebMessageAsJson(widen(*answer).c_str());
        return S_OK;
    }

    const AssetProvider* assets_;
    bool https_;
    std::string label_;
    std::string origin_;
    BridgeDispatcher bridge_;
    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> view_;
    EventToken resource_token_{}, message_token_{};
};

}  // namespace

std::unique_ptr<WebView> create_webview(HWND window, const WindowConfig& settings, const Context& context,
                                        const std::wstring& data_folder, std::string& error) {
    auto view = std::make_unique<WebView2View>(context, settings);
    if (auto failed = view->create(window, settings, data_folder)) {
        error = *failed;
        return nullptr;
    }
    return view;
}

}  // namespace shell::win32
