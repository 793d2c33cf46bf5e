// UTF-8 <-> UTF-16 at the Win32 boundary, and the system's own error texts.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace shell::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's description of a Win32 error code, e.g. "Access is denied. (os error 5)".
std::string error_text(DWORD code);

}  // namespace shell::win32
