// The Windows tests need the cross-built programs. `make test` builds them and sets
// XIUHE_REQUIRE_WINDOWS, so there a missing program fails the test; a bare `ctest` in a tree
// without them skips, saying why.
#pragma once

#include <cstdlib>
#include <filesystem>

#define REQUIRE_WINDOWS_BUILD(path)                                                                     \
    do {                                                                                                \
        if (!std::filesystem::exists(path)) {                                                           \
            if (std::getenv("XIUHE_REQUIRE_WINDOWS"))                                                   \
                FAIL() << (path) << " is missing: `make test` builds it first (make windows)";          \
            else                                                                                        \
                GTEST_SKIP() << (path) << " is not built (make windows)";                               \
        }                                                                                               \
    } while (0)
