// Thread names: the core keeps each thread's name for its fatal reports; each backend's
// set_thread_name also gives it to the system (debuggers, process lists).
#pragma once

#include <string_view>

namespace shell {

void remember_thread_name(std::string_view name);

}  // namespace shell
