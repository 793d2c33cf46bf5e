// Test double for the WebView2 binding: a web view that always "loads", so that tests under Wine
// (which has no WebView2 runtime) can look at the native window around it. On creation it writes
// the window's icons and the creating thread's description to stderr ("window_facts: key=value"),
// since Wine cannot hand icons to another process for inspection.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "win32/backend.hpp"

namespace shell::win32 {
namespace {

class BlankWebView : public WebView {
public:
    void resize(const RECT&) override {}
};

// "none", or WxH: and the colour bitmap as RGBA rows, top to bottom, in hex.
std::string describe(HICON icon) {
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return "none";
    BITMAP bm{};
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = bm.bmWidth;
    bi.bmiHeader.biHeight = -bm.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<unsigned char> bgra(static_cast<std::size_t>(bm.bmWidth) * bm.bmHeight * 4);
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(bm.bmHeight), bgra.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    std::string out = std::to_string(bm.bmWidth) + "x" + std::to_string(bm.bmHeight) + ":";
    char hex[9];
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", bgra[i + 2], bgra[i + 1], bgra[i], bgra[i + 3]);
        out += hex;
    }
    return out;
}

}  // namespace

Result<std::unique_ptr<WebView>> create_web_view(HWND window, const WebViewRequest&) {
    std::string facts;
    facts += "window_facts: class_icon=" + std::string(GetClassLongPtrW(window, GCLP_HICON) ? "set" : "none") + "\n";
    facts += "window_facts: class_small_icon=" +
             std::string(GetClassLongPtrW(window, GCLP_HICONSM) ? "set" : "none") + "\n";
    facts += "window_facts: big_icon=" + describe(reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0))) + "\n";
    facts += "window_facts: small_icon=" +
             describe(reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0))) + "\n";
    // The web view is made on the main thread, which the program names "main".
    using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto get_description = reinterpret_cast<GetThreadDescriptionFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    PWSTR description = nullptr;
    if (get_description && SUCCEEDED(get_description(GetCurrentThread(), &description)) && description) {
        char utf8[256] = {};
        WideCharToMultiByte(CP_UTF8, 0, description, -1, utf8, sizeof utf8 - 1, nullptr, nullptr);
        facts += "window_facts: thread_description=" + std::string(utf8) + "\n";
        LocalFree(description);
    }
    std::fputs(facts.c_str(), stderr);
    std::fflush(stderr);
    return std::unique_ptr<WebView>(std::make_unique<BlankWebView>());
}

}  // namespace shell::win32
