// The real start-up with a context builder that fails on the context worker.
#include <exception>

#include "lib/run.hpp"
#include "shell/panic.hpp"

namespace {
shell::Context fail(xiuhe::AssetTable) { shell::panic("context builder failed on purpose"); }
}  // namespace

int main() {
    shell::set_thread_name("main");
    try {
        xiuhe::run_with(&fail, {});
    } catch (const shell::Panic&) {
        return shell::kPanicExitStatus;
    }
    return 0;
}
