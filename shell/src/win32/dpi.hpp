#pragma once

namespace shell::win32 {

// Declares the process DPI aware with the newest call the system has; once per process.
void declare_dpi_awareness();

// The effective DPI of the primary monitor; 96 when it cannot be read.
unsigned primary_monitor_dpi();

}  // namespace shell::win32
