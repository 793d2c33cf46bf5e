// Test tool: reports the geometry of another process's top-level window on stderr, one "key=value" line
// each, for tests that run the shell under Wine. (Icons are reported from inside the process by
// the blank web view: Wine cannot hand them across processes.)
//
//   window_inspect <title>    (UTF-8; the window must exist)
//   window_inspect --children <title>   its controls instead, one line each
//
// Last of all it asks the window to shrink to 1x1 and reports the client size it kept.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

void print_rect(const char* key, const RECT& r) {
    std::fprintf(stderr, "%s=%ld,%ld,%ld,%ld\n", key, r.left, r.top, r.right, r.bottom);
}

std::string utf8(const wchar_t* text) {
    char out[4096] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out - 1, nullptr, nullptr);
    return out;
}

// One line a control: its class, id, whether it shows, its screen rectangle, whether it holds an
// icon (Wine hands no icon's pixels to another process) and its text (line breaks written as \n).
BOOL CALLBACK print_child(HWND child, LPARAM) {
    wchar_t cls[128] = {}, text[2048] = {};
    GetClassNameW(child, cls, 127);
    GetWindowTextW(child, text, 2047);
    std::string t;
    for (const char c : utf8(text)) t += c == '\n' ? std::string("\\n") : c == '\r' ? std::string() : std::string(1, c);
    RECT r{};
    GetWindowRect(child, &r);
    std::fprintf(stderr, "child class=%s id=%ld visible=%d rect=%ld,%ld,%ld,%ld icon=%s text=%s\n", utf8(cls).c_str(),
                 static_cast<long>(GetDlgCtrlID(child)), IsWindowVisible(child) ? 1 : 0, r.left, r.top, r.right, r.bottom,
                 SendMessageW(child, STM_GETICON, 0, 0) ? "set" : "none", t.c_str());
    return TRUE;
}

}  // namespace

int main(int argc, char**) {
    // window_inspect --children <title>: the window's controls, instead of its geometry.
    int wargc0 = 0;
    wchar_t** wargv0 = CommandLineToArgvW(GetCommandLineW(), &wargc0);
    if (wargc0 == 3 && std::wstring(wargv0[1]) == L"--children") {
        HWND hwnd = FindWindowW(nullptr, wargv0[2]);
        if (!hwnd) {
            std::fprintf(stderr, "no window with that title\n");
            return 1;
        }
        EnumChildWindows(hwnd, &print_child, 0);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_inspect [--children] <title>\n");
        return 2;
    }
    // Physical pixels, as the shell itself sees them.
    using ContextFn = BOOL(WINAPI*)(HANDLE);
    if (auto set = reinterpret_cast<ContextFn>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext"))))
        set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

    // The title as the user typed it: argv is in the ANSI code page, which cannot hold every title.
    int wargc = 0;
    wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
    HWND hwnd = wargc == 2 ? FindWindowW(nullptr, wargv[1]) : nullptr;
    if (!hwnd) {
        std::fprintf(stderr, "no window with that title\n");
        return 1;
    }
    RECT window{}, client{}, work{};
    GetWindowRect(hwnd, &window);
    GetClientRect(hwnd, &client);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    print_rect("window", window);
    print_rect("work_area", work);
    std::fprintf(stderr, "client=%ld,%ld\n", client.right, client.bottom);

    SetWindowPos(hwnd, nullptr, 0, 0, 1, 1, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetClientRect(hwnd, &client);
    std::fprintf(stderr, "min_client=%ld,%ld\n", client.right, client.bottom);
    return 0;
}
