// The real host with its start URL replaced by the first argument, so window tests can point the
// main window at a page they serve themselves. Everything else is the shipped context.
#include <exception>
#include <string>

#include "lib/app_context.hpp"
#include "lib/run.hpp"
#include "shell/panic.hpp"

namespace {
std::string g_start_url;

shell::Context build_probe_context(xiuhe::AssetTable assets) {
    shell::Context ctx = xiuhe::build_context(assets);
    auto url = shell::Url::parse(g_start_url);
    if (!url) shell::panic("probe_host: not a URL: " + g_start_url);
    ctx.config.windows.at(0).url = std::move(*url);
    return ctx;
}
}  // namespace

int main(int argc, char** argv) {
    shell::set_thread_name("main");
    if (argc < 2) return 2;
    g_start_url = argv[1];
    try {
        xiuhe::run_with(&build_probe_context, xiuhe::packed_assets());
    } catch (const shell::Panic&) {
        return shell::kPanicExitStatus;
    }
    return 0;
}
