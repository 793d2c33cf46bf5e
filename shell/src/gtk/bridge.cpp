#include "gtk/bridge.hpp"

#include <exception>
#include <memory>
#include <string_view>
#include <variant>

#include "core/bridge_message.hpp"
#include "shell/panic.hpp"

namespace shell::gtk_backend {
namespace {

Bridge* g_bridge = nullptr;

constexpr const char* kWorld = "sill-bridge";
constexpr const char* kHandler = "sill_bridge";

// Runs in the isolated world: the only code that can post to the handler. It forwards well-formed
// calls of the page's world and hands answers back as events. location.href here is the
// document's own, out of the page's reach; it only lets the shell notice a navigation in flight.
constexpr std::string_view kIsolatedScript = R"JS((() => {
  'use strict';
  const handler = window.webkit.messageHandlers.sill_bridge;
  const answer = (id, ok, value) =>
    document.dispatchEvent(new CustomEvent('sill:answer', { detail: JSON.stringify({ id, ok, value }) }));
  document.addEventListener('sill:call', (event) => {
    const text = event.detail;
    if (typeof text !== 'string' || text.length > 1048576) return;
    let message;
    try { message = JSON.parse(text); } catch (_) { return; }
    if (message === null || typeof message !== 'object' || Array.isArray(message)) return;
    message.doc = location.href;
    const id = message.id;
    handler.postMessage(JSON.stringify(message)).then(
      (value) => answer(id, true, value),
      (error) => answer(id, false, String(error && error.message !== undefined ? error.message : error)));
  }, true);
})();)JS";

// Runs in the page's world before any page script: the internal invoke function, defined so that
// a page can neither enumerate, overwrite nor redefine it. Built-ins are captured now so that a
// page changing them later cannot reroute its own calls elsewhere.
constexpr std::string_view kPageScript = R"JS((() => {
  'use strict';
  const stringify = JSON.stringify, parse = JSON.parse, Event = CustomEvent, Promise_ = Promise;
  const dispatch = EventTarget.prototype.dispatchEvent, doc = document, pending = new Map();
  let next = 1;
  doc.addEventListener('sill:answer', (event) => {
    let a;
    try { a = parse(event.detail); } catch (_) { return; }
    const p = a && pending.get(a.id);
    if (!p) return;
    pending.delete(a.id);
    if (a.ok) p.resolve(a.value); else p.reject(a.value);
  }, true);
  const invoke = (cmd, args = {}) => new Promise_((resolve, reject) => {
    const id = next++;
    let text;
    try { text = stringify({ id, cmd, args }); } catch (e) { reject(String(e)); return; }
    pending.set(id, { resolve, reject });
    dispatch.call(doc, new Event('sill:call', { detail: text }));
  });
  Object.defineProperty(window, '__sill_invoke', { value: invoke, enumerable: false, writable: false, configurable: false });
})();)JS";

struct ViewBinding {
    const Bridge* bridge;
    WebKitWebView* view;  // weak: null once the view is gone
    std::string window_label, webview_label;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    const auto* binding = static_cast<const ViewBinding*>(data);
    Bridge::Answer answer{false, "Invalid bridge message: not text"};
    if (!binding->view) {
        answer.value = "Call from a page that is no longer shown";
    } else if (jsc_value_is_string(value)) {
        gchar* text = jsc_value_to_string(value);
        const char* uri = webkit_web_view_get_uri(binding->view);
        // Nothing may unwind through the engine's C frames.
        try {
            answer = binding->bridge->handle(text ? text : "", uri ? uri : "", binding->window_label,
                                             binding->webview_label);
        } catch (const std::exception&) {
            answer = {false, "Command failed in the shell"};
        }
        g_free(text);
    }
    JSCValue* result = answer.ok ? jsc_value_new_from_json(jsc_value_get_context(value), answer.value.c_str()) : nullptr;
    if (result) {
        webkit_script_message_reply_return_value(reply, result);
        g_object_unref(result);
    } else {
        if (answer.ok) answer.value = "Command result is not JSON";
        webkit_script_message_reply_return_error_message(reply, answer.value.c_str());
    }
    return TRUE;
}

}  // namespace

Bridge::Bridge(const Context& context) : dispatcher_(context, LocalOriginForm::custom_scheme) {}

Bridge::Answer Bridge::handle(std::string_view message, const std::string& engine_url,
                              const std::string& window_label, const std::string& webview_label) const {
    const auto outcome = dispatcher_.handle(message, engine_url, window_label, webview_label);
    return {outcome.ok, outcome.value};
}

void Bridge::attach(WebKitWebView* view, const std::string& window_label, const std::string& webview_label) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    auto* binding = new ViewBinding{this, view, window_label, webview_label};
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&binding->view));
    auto release = [](gpointer data, GClosure*) {
        auto* b = static_cast<ViewBinding*>(data);
        if (b->view) g_object_remove_weak_pointer(G_OBJECT(b->view), reinterpret_cast<gpointer*>(&b->view));
        delete b;
    };
    g_signal_connect_data(manager, (std::string("script-message-with-reply-received::") + kHandler).c_str(),
                          G_CALLBACK(on_message), binding, release, GConnectFlags{});
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandler, kWorld))
        panic("the page-command bridge is already attached to this web view");

    // Top frame only: the engine cannot tell which frame posted a message, and the caller's URL
    // must be the one the shell decides for. Frames have no channel to the shell at all.
    WebKitUserScript* isolated = webkit_user_script_new_for_world(
        std::string(kIsolatedScript).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
    WebKitUserScript* page = webkit_user_script_new(std::string(kPageScript).c_str(),
                                                    WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, isolated);
    webkit_user_content_manager_add_script(manager, page);
    webkit_user_script_unref(isolated);
    webkit_user_script_unref(page);
}

void set_active_bridge(Bridge* bridge) { g_bridge = bridge; }

void attach_bridge(WebKitWebView* view, const std::string& window_label, const std::string& webview_label) {
    if (g_bridge) g_bridge->attach(view, window_label, webview_label);
}

}  // namespace shell::gtk_backend
