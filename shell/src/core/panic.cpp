#include "shell/panic.hpp"

#include <cstdio>
#include <string>

#if defined(__linux__)
#include <pthread.h>
#elif defined(_WIN32)
#include "win32/thread_description.hpp"
#endif

namespace shell {
namespace {
thread_local std::string t_name;
}

void set_thread_name(std::string_view name) {
    t_name.assign(name);
#if defined(__linux__)
    // The kernel keeps 15 bytes; debuggers and `top -H` show that much.
    const std::string kernel_name(name.substr(0, 15));
    pthread_setname_np(pthread_self(), kernel_name.c_str());
#elif defined(_WIN32)
    win32::describe_current_thread(name);
#endif
}

std::string thread_name() { return t_name.empty() ? std::string("<unnamed>") : t_name; }

void write_fatal_report(std::string_view message, std::source_location where) {
    // One write, so that reports of two threads never interleave line by line.
    std::string report = "thread '" + thread_name() + "' panicked at " + where.file_name() + ":" +
                         std::to_string(where.line()) + ":" + std::to_string(where.column()) + ":\n";
    report.append(message);
    report += "\nnote: for a backtrace, run the program under gdb (gdb -ex run --args <program>) and enter `bt`\n";
    std::fwrite(report.data(), 1, report.size(), stderr);
    std::fflush(stderr);
}

void panic(std::string_view message, std::source_location where) {
    write_fatal_report(message, where);
    throw Panic{};
}

}  // namespace shell
