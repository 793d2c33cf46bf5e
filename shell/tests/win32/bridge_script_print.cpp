// Prints the page script of the WebView2 bridge, for the browser test beside this file.
#include <cstdio>

#include "core/bridge_script.hpp"
#include "win32/bridge_transport.hpp"

int main() {
    const auto script = shell::bridge_script::page_script({shell::win32::kBridgeTransport, true});
    std::fwrite(script.data(), 1, script.size(), stdout);
    return 0;
}
