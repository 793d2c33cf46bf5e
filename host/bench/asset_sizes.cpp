// Prints the packed asset table, one file a line: key, bytes served, bytes stored (its Brotli stream).
// scripts/bench/sizes.sh turns it into the size section of the benchmark report.
#include <cstdio>
#include <string>

#include "lib/embedded_assets.hpp"

int main() {
    const xiuhe::EmbeddedAssets assets(xiuhe::packed_assets());
    for (const auto& [key, stored] : assets.entries()) {
        const auto body = assets.get(key);
        std::printf("%s\t%zu\t%zu\n", std::string(key).c_str(), body ? body->size() : 0, stored.size());
    }
    return 0;
}
