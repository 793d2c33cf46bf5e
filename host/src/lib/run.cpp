#include "lib/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "lib/app_context.hpp"
#include "shell/app.hpp"
#include "shell/panic.hpp"

namespace xiuhe {
namespace {

constexpr std::size_t kContextWorkerStack = 8 * 1024 * 1024;
constexpr const char* kContextWorkerName = "generate-app-context";

// What passes into and out of the worker. The worker owns `assets` and `result` while it runs;
// the main thread touches them only after joining it.
struct WorkerJob {
    ContextBuilder build;
    AssetTable assets;
    std::optional<shell::Context> result;
};

void* context_worker(void* arg) {
    auto* job = static_cast<WorkerJob*>(arg);
    shell::set_thread_name(kContextWorkerName);
    try {
        job->result.emplace(job->build(std::move(job->assets)));
    } catch (const shell::Panic&) {
        // The report is written; the main thread sees no result.
    } catch (const std::exception& e) {
        shell::write_fatal_report(e.what(), std::source_location::current());
    }
    return nullptr;
}

// Runs the context builder on its own thread with an 8 MiB stack and returns its result.
shell::Context generate_context(ContextBuilder build, AssetTable assets) {
    WorkerJob job{build, assets, std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstacksize(&attr, kContextWorkerStack);
    pthread_t worker{};
    if (rc == 0) rc = pthread_create(&worker, &attr, &context_worker, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) shell::panic(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    pthread_join(worker, nullptr);

    if (!job.result) {
        std::fputs("error: the generated application context failed during creation\n", stderr);
        std::exit(shell::kPanicExitStatus);
    }
    return std::move(*job.result);
}

}  // namespace

void run_with(ContextBuilder build, AssetTable assets) {
    shell::Builder builder;
    shell::Context context = generate_context(build, assets);
    const shell::Error error = shell::run(std::move(builder), std::move(context));
    shell::panic("error while running Xiuhe AI: " + error.debug);
}

void run() { run_with(&build_context, packed_assets()); }

}  // namespace xiuhe
