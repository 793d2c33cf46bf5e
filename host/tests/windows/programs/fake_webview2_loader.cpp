// A stand-in for Microsoft's loader library, for tests under Wine (which has no WebView2 runtime).
// Placed beside the executable as WebView2Loader.dll, it reports on stderr what the program hands
// the loader ("fake_loader: key=value"), reading the options through their documented vtable
// slots, and completes the creation later, from the calling thread's message queue, with the
// failure named by the FAKE_LOADER_RESULT environment variable (an HRESULT in hex).
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

IUnknown* g_handler = nullptr;
HRESULT g_result = E_FAIL;

std::string utf8(const wchar_t* text) {
    if (!text) return "(null)";
    char out[2048] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out - 1, nullptr, nullptr);
    return out;
}

template <typename Fn>
Fn slot(void* object, int index) {
    return reinterpret_cast<Fn>((*reinterpret_cast<void***>(object))[index]);
}

std::string option(IUnknown* options, int index) {
    LPWSTR value = nullptr;
    if (FAILED(slot<HRESULT(STDMETHODCALLTYPE*)(void*, LPWSTR*)>(options, index)(options, &value))) return "(failed)";
    std::string text = utf8(value);
    CoTaskMemFree(value);
    return text;
}

void report(const std::string& key, const std::string& value) {
    std::fprintf(stderr, "fake_loader: %s=%s\n", key.c_str(), value.c_str());
    std::fflush(stderr);
}

// Completion arrives through the thread's messages, as the runtime's does.
void CALLBACK complete(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    report("completing", "1");
    // ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::Invoke is slot 3.
    slot<HRESULT(STDMETHODCALLTYPE*)(void*, HRESULT, void*)>(g_handler, 3)(g_handler, g_result, nullptr);
    g_handler->Release();
    g_handler = nullptr;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR data_folder, IUnknown* options, IUnknown* handler) {
    report("browser_folder", browser_folder ? utf8(browser_folder) : "(none)");
    report("data_folder", utf8(data_folder));
    // The loader asks the options object for its interface before reading it.
    const GUID options_iid = {0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
    IUnknown* queried = nullptr;
    if (!options || FAILED(options->QueryInterface(options_iid, reinterpret_cast<void**>(&queried)))) {
        report("options", "(no interface)");
        return E_NOINTERFACE;
    }
    report("additional_browser_arguments", option(queried, 3));
    report("language", option(queried, 5));
    report("target_compatible_browser_version", option(queried, 7));
    queried->Release();

    char text[32] = {};
    GetEnvironmentVariableA("FAKE_LOADER_RESULT", text, sizeof text);
    g_result = static_cast<HRESULT>(std::strtoul(text, nullptr, 16));
    if (g_result == S_OK) g_result = E_FAIL;
    handler->AddRef();
    g_handler = handler;
    SetTimer(nullptr, 0, 10, &complete);
    return S_OK;
}
