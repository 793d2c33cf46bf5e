// Glob patterns for labels and URL parts: "*" matches any run of bytes (also none), "?" exactly
// one byte; every other byte matches itself.
#pragma once

#include <string_view>

namespace shell {

// Linear in practice: a "*" is retried from one remembered position only, so hostile patterns
// cannot make it backtrack exponentially.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace shell
