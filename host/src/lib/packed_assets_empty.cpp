// Stand-in table until the console is packed by the build.
#include "lib/embedded_assets.hpp"

namespace xiuhe {
AssetTable packed_assets() { return {}; }
}  // namespace xiuhe
