#include "win32/dpi.hpp"

#include <windows.h>

namespace shell::win32 {
namespace {

// Each of these exists only on some Windows versions, so they are looked up by name.
template <typename Fn>
Fn lookup(const wchar_t* module, const char* name) {
    HMODULE m = GetModuleHandleW(module);
    if (!m) m = LoadLibraryW(module);
    return m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

// Values of the shcore enumerations, which older headers lack.
constexpr int kProcessPerMonitorDpiAware = 2;
constexpr int kMdtEffectiveDpi = 0;

}  // namespace

void declare_dpi_awareness() {
    using ContextFn = BOOL(WINAPI*)(HANDLE);
    using AwarenessFn = HRESULT(WINAPI*)(int);
    using AwareFn = BOOL(WINAPI*)();
    if (auto set_context = lookup<ContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
        if (!set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
            set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    } else if (auto set_awareness = lookup<AwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness")) {
        set_awareness(kProcessPerMonitorDpiAware);
    } else if (auto set_aware = lookup<AwareFn>(L"user32.dll", "SetProcessDPIAware")) {
        set_aware();
    }
}

unsigned primary_monitor_dpi() {
    using GetDpiFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (auto get_dpi = lookup<GetDpiFn>(L"shcore.dll", "GetDpiForMonitor")) {
        UINT x = 0, y = 0;
        if (primary && SUCCEEDED(get_dpi(primary, kMdtEffectiveDpi, &x, &y)) && x) return x;
    }
    if (HDC screen = GetDC(nullptr)) {
        const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
        if (dpi > 0) return static_cast<unsigned>(dpi);
    }
    return 96;
}

}  // namespace shell::win32
