// Fatal failures. A panic writes the thread's fatal report to standard error and unwinds as
// shell::Panic; the outermost frame of the thread turns it into the exit status.
#pragma once

#include <exception>
#include <source_location>
#include <string>
#include <string_view>

namespace shell {

inline constexpr int kPanicExitStatus = 101;

struct Panic : std::exception {
    const char* what() const noexcept override { return "panic"; }
};

// Names the calling thread for fatal reports (and for debuggers, where the platform allows).
void set_thread_name(std::string_view name);
std::string thread_name();

// Writes "thread '<name>' panicked at <file>:<line>:<column>:", the message and the backtrace
// hint to standard error.
void write_fatal_report(std::string_view message, std::source_location where);

[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace shell
