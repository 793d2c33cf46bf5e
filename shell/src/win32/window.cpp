#include "win32/window.hpp"

#include <objbase.h>

#include "core/dpi_scale.hpp"
#include "win32/data_folder.hpp"
#include "win32/dpi.hpp"
#include "win32/missing_runtime_dialog.hpp"
#include "win32/text.hpp"
#include "win32/theme.hpp"
#include "win32/window_icon.hpp"

namespace shell::win32 {
namespace {

constexpr const wchar_t* kClassName = L"shell-window";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = 0;

// Class without an icon: each window sets its own small icon from the context.
bool register_class() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = DefWindowProcW;  // replaced per window once its object exists
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = kClassName;
        return RegisterClassExW(&wc) != 0;
    }();
    return registered;
}

unsigned window_dpi(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto get = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    const UINT dpi = get && hwnd ? get(hwnd) : 0;
    return dpi ? dpi : primary_monitor_dpi();
}

// Outer size of a window whose client area is `client` physical pixels.
SIZE outer_size(int width, int height, unsigned dpi) {
    RECT r{0, 0, width, height};
    using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjust = reinterpret_cast<AdjustForDpiFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    if (!(adjust && adjust(&r, kStyle, FALSE, kExStyle, dpi))) AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
    return {r.right - r.left, r.bottom - r.top};
}

}  // namespace

std::unique_ptr<Window> Window::create(const WindowConfig& s, const Context& context, bool runtime_present,
                                       ClosedFn on_closed, std::string& error) {
    // The folder comes first, so that it exists even when there is no runtime to use it.
    const auto data_folder = ensure_data_folder(s, context.config.identifier, error);
    if (!data_folder) return nullptr;

    if (!register_class()) {
        error = error_text(GetLastError());
        return nullptr;
    }
    std::unique_ptr<Window> self(new Window());
    self->on_closed_ = on_closed;
    self->preferred_theme_ = s.theme;
    self->min_width_ = s.min_width;
    self->min_height_ = s.min_height;

    const unsigned dpi = primary_monitor_dpi();
    const SIZE outer = outer_size(dpi_scale::to_physical(s.width, dpi), dpi_scale::to_physical(s.height, dpi), dpi);
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    if (s.x && s.y) {
        x = dpi_scale::to_physical(*s.x, dpi);
        y = dpi_scale::to_physical(*s.y, dpi);
    } else if (s.center) {
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        x = work.left + (work.right - work.left - outer.cx) / 2;
        y = work.top + (work.bottom - work.top - outer.cy) / 2;
    }
    DWORD style = kStyle;
    if (!s.resizable) style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
    if (!s.maximizable) style &= ~WS_MAXIMIZEBOX;
    if (!s.minimizable) style &= ~WS_MINIMIZEBOX;

    self->hwnd_ = CreateWindowExW(kExStyle, kClassName, widen(s.title).c_str(), style, x, y, outer.cx, outer.cy,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!self->hwnd_) {
        error = error_text(GetLastError());
        return nullptr;
    }
    SetWindowLongPtrW(self->hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self.get()));
    SetWindowLongPtrW(self->hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Window::procedure));

    if (context.default_window_icon) self->small_icon_ = icon_from_rgba(*context.default_window_icon);
    SendMessageW(self->hwnd_, WM_SETICON, ICON_BIG, 0);
    SendMessageW(self->hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(self->small_icon_));

    opt_window_into_dark_mode(self->hwnd_);
    self->current_theme_ = apply_theme(self->hwnd_, s.theme, false);

    if (!runtime_present) {
        show_missing_runtime_dialog();
        error = "runtime error: Could not find the webview runtime, make sure it is installed";
        return nullptr;  // the window is not kept
    }
    // The web view's environment completes through messages of this thread's apartment.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::string webview_error;
    self->webview_ = create_webview(self->hwnd_, s, context, *data_folder, webview_error);
    if (!self->webview_) {
        error = "runtime error: " + webview_error;
        return nullptr;
    }
    RECT client{};
    GetClientRect(self->hwnd_, &client);
    self->webview_->resize(client);

    if (s.visible) {
        ShowWindow(self->hwnd_, s.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        UpdateWindow(self->hwnd_);
    }
    return self;
}

Window::~Window() {
    webview_.reset();
    if (hwnd_) {
        report_close_ = false;
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    if (small_icon_) DestroyIcon(small_icon_);
}

SIZE Window::min_track_size() const {
    const unsigned dpi = window_dpi(hwnd_);
    return outer_size(dpi_scale::to_physical(min_width_.value_or(0), dpi),
                      dpi_scale::to_physical(min_height_.value_or(0), dpi), dpi);
}

LRESULT CALLBACK Window::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
    return self->handle(message, wparam, lparam);
}

LRESULT Window::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_GETMINMAXINFO:
            if (min_width_ || min_height_) {
                auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
                const SIZE min = min_track_size();
                if (min_width_) info->ptMinTrackSize.x = min.cx;
                if (min_height_) info->ptMinTrackSize.y = min.cy;
            }
            return 0;
        case WM_SIZE:
            if (webview_) {
                RECT client{};
                GetClientRect(hwnd_, &client);
                webview_->resize(client);
            }
            return 0;
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SETTINGCHANGE:
            if (!preferred_theme_) current_theme_ = apply_theme(hwnd_, std::nullopt, true);
            break;
        case WM_DESTROY: {
            const HWND gone = hwnd_;
            hwnd_ = nullptr;
            SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
            if (report_close_ && on_closed_) on_closed_();
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace shell::win32
