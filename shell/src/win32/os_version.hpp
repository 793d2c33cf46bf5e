#pragma once

#include <cstdint>

namespace shell::win32 {

struct OsVersion {
    std::uint32_t major = 0, minor = 0, build = 0;
};

// The real version: GetVersionEx reports 6.2 to programs whose manifest lists no supported
// systems, and ours lists none.
OsVersion os_version();

}  // namespace shell::win32
