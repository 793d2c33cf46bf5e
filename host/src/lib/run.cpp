#include "lib/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "shell/app.hpp"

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
    // The worker reports its own failure: the report names this thread.
    try {
        auto built = job->build(std::move(job->assets));
        if (built) job->result.emplace(std::move(*built));
        else shell::write_fatal_report(built.failure());
    } catch (const std::exception& e) {
        shell::write_fatal_report(shell::fail(e.what()));
    }
    return nullptr;
}

// The context, built on its own thread with an 8 MiB stack. A failure to start that thread comes
// back as a failure; a failure of the builder has been reported by the worker and comes back as
// nothing.
shell::Result<std::optional<shell::Context>> generate_context(ContextBuilder build, AssetTable assets) {
    WorkerJob job{build, assets, std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstacksize(&attr, kContextWorkerStack);
    pthread_t worker{};
    if (rc == 0) rc = pthread_create(&worker, &attr, &context_worker, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) return shell::fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    pthread_join(worker, nullptr);
    return std::move(job.result);
}

int report(const shell::Failure& failure) {
    shell::write_fatal_report(failure);
    return shell::kFailureExitStatus;
}

}  // namespace

int main_with(ContextBuilder build, shell::RunHandlers handlers) {
    shell::set_thread_name("main");
    shell::warm_up();  // overlaps the context worker
    try {
        auto context = generate_context(build, packed_assets());
        if (!context) return report(context.failure());
        if (!*context) {
            std::fputs("error: the generated application context failed during creation\n", stderr);
            return shell::kFailureExitStatus;
        }
        auto ran = shell::run(std::move(**context), std::move(handlers));
        if (!ran) return report(shell::fail("error while running Xiuhe AI: " + ran.failure().message));
        if (!*ran) return report((*ran).failure());
        return **ran;
    } catch (const std::exception& e) {
        return report(shell::fail(e.what()));
    }
}

}  // namespace xiuhe
