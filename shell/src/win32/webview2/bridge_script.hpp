// The page-command bridge script of a WebView2 web view: the same internal invoke function as the
// Linux backend's, window.__sill_invoke(command, args) -> promise. WebView2 offers no script
// world out of a page's reach, so the page's own world posts the call; what the shell decides on
// is the engine's source of the message, never anything in it. Only the top document has a
// channel: a frame's posts never reach the web view's message event.
#pragma once

namespace shell::win32::webview2 {

inline constexpr const wchar_t* kBridgeScript = LR"JS((() => {
  'use strict';
  const webview = window.chrome && window.chrome.webview;
  if (!webview || window.top !== window) return;
  const stringify = JSON.stringify, Promise_ = Promise, pending = new Map();
  const post = webview.postMessage.bind(webview), listen = webview.addEventListener.bind(webview);
  let next = 1;
  listen('message', (event) => {
    const a = event.data;
    if (a === null || typeof a !== 'object' || typeof a.id !== 'number' || typeof a.ok !== 'boolean') return;
    const p = pending.get(a.id);
    if (!p) return;
    pending.delete(a.id);
    if (a.ok) p.resolve(a.value); else p.reject(a.value);
  });
  const invoke = (cmd, args = {}) => new Promise_((resolve, reject) => {
    const id = next++;
    let text;
    try { text = stringify({ id, cmd, args, doc: location.href }); } catch (e) { reject(String(e)); return; }
    pending.set(id, { resolve, reject });
    post(text);
  });
  Object.defineProperty(window, '__sill_invoke', { value: invoke, enumerable: false, writable: false, configurable: false });
})();)JS";

}  // namespace shell::win32::webview2
