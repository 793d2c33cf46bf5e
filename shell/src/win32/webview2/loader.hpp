// Starting a WebView2 environment. Microsoft's loader library is used when it lies beside the
// executable; otherwise our own loader layer finds the runtime and starts it through the
// runtime's client library.
#pragma once

#include <string>

#include "win32/webview2/com.hpp"

namespace shell::win32::webview2 {

// Starts the creation. S_OK means `handler` is called later on this thread (through its message
// queue); anything else is the failure, and the handler is not called.
HRESULT start_environment_creation(const std::wstring& data_folder, ICoreWebView2EnvironmentOptions* options,
                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace shell::win32::webview2
