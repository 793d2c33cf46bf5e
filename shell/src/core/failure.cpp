#include <cstdio>
#include <string>

#include "core/thread_name.hpp"
#include "shell/result.hpp"

namespace shell {
namespace {
thread_local std::string t_name;
}

void remember_thread_name(std::string_view name) { t_name.assign(name); }

std::string thread_name() { return t_name.empty() ? std::string("<unnamed>") : t_name; }

Failure fail(std::string message, std::source_location where) { return {std::move(message), where, thread_name()}; }

void write_fatal_report(const Failure& failure) {
    // One write, so that reports of two threads never interleave line by line.
    std::string report = "thread '" + failure.thread + "' panicked at " + failure.where.file_name() + ":" +
                         std::to_string(failure.where.line()) + ":" + std::to_string(failure.where.column()) + ":\n";
    report += failure.message;
    report += "\nnote: for a backtrace, run the program under gdb (gdb -ex run --args <program>) and enter `bt`\n";
    std::fwrite(report.data(), 1, report.size(), stderr);
    std::fflush(stderr);
}

}  // namespace shell
