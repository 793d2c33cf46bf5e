#include <exception>

#include "lib/run.hpp"
#include "shell/panic.hpp"

// Arguments are ignored: everything the program needs is compiled in.
int main(int, char**) {
    shell::set_thread_name("main");
    try {
        xiuhe::run();
    } catch (const shell::Panic&) {
        return shell::kPanicExitStatus;  // the report is already on standard error
    } catch (const std::exception& e) {
        shell::write_fatal_report(e.what(), std::source_location::current());
        return shell::kPanicExitStatus;
    }
    return 0;
}
