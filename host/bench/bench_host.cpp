// The real host, built for benchmarks only: its main window opens the built-in console at the local
// origin instead of the service's login page, so start-up can be timed without the network. The
// shipped executable keeps its own start URL; this target is never installed.
#include <exception>
#include <string>

#include "core/local_origin.hpp"
#include "lib/app_context.hpp"
#include "lib/run.hpp"
#include "shell/panic.hpp"

namespace {

shell::Context build_bench_context(xiuhe::AssetTable assets) {
    shell::Context ctx = xiuhe::build_context(assets);
    auto url = shell::Url::parse(shell::local_origin::app_url(XIUHE_BENCH_START_PATH));
    if (!url) shell::panic("xiuhe-ai-bench: no local origin URL");
    ctx.config.windows.at(0).url = std::move(*url);
    return ctx;
}

}  // namespace

int main(int, char**) {
    shell::set_thread_name("main");
    try {
        xiuhe::run_with(&build_bench_context, xiuhe::packed_assets());
    } catch (const shell::Panic&) {
        return shell::kPanicExitStatus;
    } catch (const std::exception& e) {
        shell::write_fatal_report(e.what(), std::source_location::current());
        return shell::kPanicExitStatus;
    }
    return 0;
}
