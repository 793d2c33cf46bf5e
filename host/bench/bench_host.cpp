// The real host, built for benchmarks only: its main window opens the built-in console at the local
// origin instead of the service's login page, so start-up can be timed without the network. The
// shipped executable keeps its own start URL; this target is never installed.
#include "lib/app_context.hpp"
#include "lib/run.hpp"
#include "shell/local_origin.hpp"

namespace {

shell::Result<shell::Context> build_bench_context(xiuhe::AssetTable assets) {
    auto ctx = xiuhe::build_context(assets);
    if (!ctx) return ctx;
    auto url = shell::Url::parse(shell::local_origin::app_url(XIUHE_BENCH_START_PATH));
    if (!url) return shell::fail("xiuhe-ai-bench: no local origin URL");
    ctx->config.windows.at(0).url = std::move(*url);
    return ctx;
}

}  // namespace

int main(int, char**) { return xiuhe::main_with(&build_bench_context); }
