// The page's side of the page-command bridge, for every backend: `window.__sill_invoke(command,
// args)` returns a promise, and the function is defined so that a page can neither enumerate,
// overwrite nor redefine it. Built-ins are captured when the script runs, before any page script,
// so a page changing them later cannot reroute its own calls.
//
// How a call reaches the shell differs per engine; the backend hands in that part, the transport:
// a block of script that sees `settle(answer)` and defines `const send = (text) => ...`. It may
// `return` to leave the page without a bridge (a frame, say).
#pragma once

#include <string>
#include <string_view>

namespace shell::bridge_script {

// The text the shell answers an oversized message with, which the page gives at once instead.
std::string too_large_text();

struct Transport {
    std::string_view script;
    bool sends_document_url = false;  // the message carries the page's own "doc" (else the transport adds it)
};

std::string page_script(const Transport& transport);

}  // namespace shell::bridge_script
