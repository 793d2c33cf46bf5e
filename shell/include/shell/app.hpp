// Building and running an application: the two operations a product calls.
#pragma once

#include <functional>
#include <string>

#include "shell/context.hpp"

namespace shell {

// Why the application could not be built; `debug` is the text a product puts in its report.
struct Error {
    std::string debug;
};

class Builder {
public:
    Builder() = default;
    Builder(Builder&&) noexcept = default;
    Builder& operator=(Builder&&) noexcept = default;

private:
    friend Error run(Builder&&, Context&&);
};

// Builds the application from the context and runs the event loop on the calling thread.
// Returns only when building fails; once the loop runs, the process ends from inside it with
// the loop's exit code (0 after the last window closed), or unwinds with a Panic raised in it.
Error run(Builder&& builder, Context&& context);

}  // namespace shell
