#pragma once

#include <string_view>

namespace shell::win32 {

// Gives the calling thread a description that debuggers and crash dumps show; a no-op before
// Windows 10 1607, which lacks SetThreadDescription.
void describe_current_thread(std::string_view name);

}  // namespace shell::win32
