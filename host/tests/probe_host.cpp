// The real host with its start URL replaced by the first argument, so window tests can point the
// main window at a page they serve themselves. Everything else is the shipped context.
#include <string>

#include "lib/app_context.hpp"
#include "lib/run.hpp"

namespace {
std::string g_start_url;

shell::Result<shell::Context> build_probe_context(xiuhe::AssetTable assets) {
    auto ctx = xiuhe::build_context(assets);
    if (!ctx) return ctx;
    auto url = shell::Url::parse(g_start_url);
    if (!url) return shell::fail("probe_host: not a URL: " + g_start_url);
    ctx->config.windows.at(0).url = std::move(*url);
    return ctx;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    g_start_url = argv[1];
    return xiuhe::main_with(&build_probe_context);
}
