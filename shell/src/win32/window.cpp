#include <objbase.h>

#include "win32/backend.hpp"
#include "win32/dpi_scale.hpp"
#include "win32/system.hpp"

namespace shell::win32 {
namespace {

constexpr const wchar_t* kClassName = L"shell-window";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = 0;
// The client area before the web view covers it: the system's own window colours in each mode.
constexpr COLORREF kDarkBackground = RGB(0x20, 0x20, 0x20);
constexpr COLORREF kLightBackground = RGB(0xFF, 0xFF, 0xFF);

// Class without an icon: each window sets its own small icon from the context.
bool register_class() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = DefWindowProcW;  // replaced per window once its object exists
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = nullptr;  // each window paints its theme's colour (WM_ERASEBKGND)
        wc.lpszClassName = kClassName;
        return RegisterClassExW(&wc) != 0;
    }();
    return registered;
}

// Outer size of a window whose client area is `width` x `height` physical pixels.
SIZE outer_size(int width, int height, unsigned dpi) {
    RECT r{0, 0, width, height};
    const auto adjust = system_functions().AdjustWindowRectExForDpi;
    if (!(adjust && adjust(&r, kStyle, FALSE, kExStyle, dpi))) AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
    return {r.right - r.left, r.bottom - r.top};
}

class Window final : public NativeWindow {
public:
    Window(const WindowRequest& request, PlatformEvents& events)
        : events_(events),
          closed_(request.closed),
          min_width_(request.settings.min_width),
          min_height_(request.settings.min_height),
          maximized_(request.settings.maximized) {}

    ~Window() override {
        webview_.reset();
        if (hwnd_) {
            closed_ = nullptr;
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            DestroyWindow(hwnd_);
        }
        if (small_icon_) DestroyIcon(small_icon_);
    }

    Result<void> create(const WindowRequest& request) {
        const WindowConfig& s = request.settings;
        if (!register_class()) return fail(error_text(GetLastError()));
        const unsigned dpi = primary_monitor_dpi();
        const SIZE outer =
            outer_size(dpi_scale::to_physical(s.width, dpi), dpi_scale::to_physical(s.height, dpi), dpi);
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

        hwnd_ = CreateWindowExW(kExStyle, kClassName, widen(s.title).c_str(), style, x, y, outer.cx, outer.cy,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!hwnd_) return fail(error_text(GetLastError()));
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Window::procedure));

        if (request.context.default_window_icon) small_icon_ = window_icon(*request.context.default_window_icon);
        SendMessageW(hwnd_, WM_SETICON, ICON_BIG, 0);
        SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_));

        opt_window_into_dark_mode(hwnd_);
        apply_theme(request.theme, false);
        return {};
    }

    void apply_theme(Theme theme, bool repaint) override {
        theme_ = theme;
        win32::apply_theme(hwnd_, theme, repaint);
        InvalidateRect(hwnd_, nullptr, TRUE);  // the client area's colour follows the frame
    }

    Result<void> attach_web_view(const WebViewRequest& request) override {
        // The web view's environment completes through messages of this thread's apartment.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        auto webview = create_web_view(hwnd_, request);
        if (!webview) return std::move(webview).failure();
        webview_ = std::move(*webview);
        return {};
    }

    void show() override {
        ShowWindow(hwnd_, maximized_ ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        UpdateWindow(hwnd_);
    }

private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
        return self->handle(message, wparam, lparam);
    }

    SIZE min_track_size() const {
        const unsigned dpi = window_dpi(hwnd_);
        return outer_size(dpi_scale::to_physical(min_width_.value_or(0), dpi),
                          dpi_scale::to_physical(min_height_.value_or(0), dpi), dpi);
    }

    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) {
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
            case WM_ERASEBKGND: {
                // Until the web view covers it, the client area shows the theme's background:
                // no white flash in a dark window.
                RECT client{};
                GetClientRect(hwnd_, &client);
                HBRUSH brush = CreateSolidBrush(theme_ == Theme::dark ? kDarkBackground : kLightBackground);
                FillRect(reinterpret_cast<HDC>(wparam), &client, brush);
                DeleteObject(brush);
                return 1;
            }
            case WM_ACTIVATE:
                if (LOWORD(wparam) != WA_INACTIVE && webview_) webview_->focus();
                break;
            case WM_MOVE:
                if (webview_) webview_->parent_moved();
                break;
            case WM_SETTINGCHANGE:
                events_.theme_inputs_changed();
                break;
            case WM_DESTROY: {
                const HWND gone = hwnd_;
                hwnd_ = nullptr;
                SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
                if (auto closed = std::move(closed_)) closed();  // may delete `this`
                return 0;
            }
            default:
                break;
        }
        return DefWindowProcW(hwnd_, message, wparam, lparam);
    }

    PlatformEvents& events_;
    std::function<void()> closed_;
    std::optional<double> min_width_, min_height_;
    bool maximized_ = false;
    Theme theme_ = Theme::light;
    HWND hwnd_ = nullptr;
    HICON small_icon_ = nullptr;
    std::unique_ptr<WebView> webview_;
};

}  // namespace

Result<std::unique_ptr<NativeWindow>> create_window(WindowRequest request, PlatformEvents& events) {
    auto window = std::make_unique<Window>(request, events);
    if (auto created = window->create(request); !created) return std::move(created).failure();
    return std::unique_ptr<NativeWindow>(std::move(window));
}

}  // namespace shell::win32
