#include <libsoup/soup.h>

#include <memory>
#include <variant>
#include <vector>

#include "gtk/backend.hpp"
#include "shell/asset_protocol.hpp"
#include "shell/local_origin.hpp"

namespace shell::gtk {
namespace {

constexpr const char* kViewKey = "shell-asset-scheme";
constexpr const char* kContextKey = "shell-asset-scheme-registered";

struct ViewAssets {
    const AssetProvider* assets;
    std::string origin;
};


// One request on its way through a worker thread. The worker only touches `url`, `view` and
// `response`; the WebKit request stays on the main thread.
struct Job {
    WebKitURISchemeRequest* request;  // referenced
    ViewAssets view;
    std::string url;
    asset_protocol::Response response;
    ~Job() { g_object_unref(request); }
};

void serve_on_worker(GTask* task, gpointer, gpointer task_data, GCancellable*) {
    auto* job = static_cast<Job*>(task_data);
    job->response = asset_protocol::handle(*job->view.assets, job->url, job->view.origin);
    g_task_return_boolean(task, TRUE);
}

// Back on the main thread: hand the response to the engine.
void finish_on_main(GObject*, GAsyncResult* result, gpointer) {
    auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
    auto& r = job->response;
    auto* body = new std::vector<std::uint8_t>(std::move(r.body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer b) { delete static_cast<std::vector<std::uint8_t>*>(b); },
                                               body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, r.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : r.headers())
        soup_message_headers_replace(headers, std::string(name).c_str(), std::string(value).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(job->request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// WebKit objects belong to the main thread, so the request is finished there; the asset protocol
// itself (lookup, decompression, sniffing) runs on GIO's worker pool, several requests at once.
void on_request(WebKitURISchemeRequest* request, gpointer) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const auto* data = view ? static_cast<const ViewAssets*>(g_object_get_data(G_OBJECT(view), kViewKey)) : nullptr;
    if (!data) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED,
                                            "the local scheme is not served to this web view");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto* job = new Job{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), *data,
                        webkit_uri_scheme_request_get_uri(request), {}};
    // WebKit applies the CORS check to a page's requests to its own custom-scheme origin as well
    // (module scripts, `crossorigin` style sheets, fetch). Those requests come from the local
    // origin itself, which the engine names in "Origin"; they are answered with that origin so
    // the console loads in any web view, whatever origin the web view was created with.
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        const char* origin = soup_message_headers_get_one(headers, "Origin");
        if (origin && origin == local_origin::kOrigin) job->view.origin = origin;
    }
    GTask* task = g_task_new(nullptr, nullptr, &finish_on_main, nullptr);
    g_task_set_task_data(task, job, [](gpointer j) { delete static_cast<Job*>(j); });
    g_task_run_in_thread(task, &serve_on_worker);
    g_object_unref(task);
}

void register_on(WebKitWebContext* context) {
    if (g_object_get_data(G_OBJECT(context), kContextKey)) return;
    const std::string scheme(local_origin::kScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), &on_request, nullptr, nullptr);
    // Secure: https pages may load it without mixed-content blocking. CORS-enabled: pages at other
    // origins may read it when the response allows their origin, and module scripts and fetch
    // work on the scheme itself. Not "local": that would bar every non-local page from it.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    g_object_set_data(G_OBJECT(context), kContextKey, GINT_TO_POINTER(1));
}

}  // namespace

void attach_local_scheme(WebKitWebView* webview, const AssetProvider* assets, std::string origin) {
    register_on(webkit_web_view_get_context(webview));
    auto* data = new ViewAssets{assets ? assets : &asset_protocol::no_assets(), std::move(origin)};
    g_object_set_data_full(G_OBJECT(webview), kViewKey, data,
                           [](gpointer d) { delete static_cast<ViewAssets*>(d); });
}

}  // namespace shell::gtk
