// Whether a GL renderer draws in software. WebKit's GL compositing on a software rasterizer costs
// seconds at a first start (shader compilation) and much memory, for nothing a user would see, so
// the Linux backend composites without GL there.
#pragma once

#include <optional>
#include <string_view>

namespace shell {

// True for Mesa's software rasterizers (llvmpipe, softpipe, swrast, "Software Rasterizer") and
// when no GL answered at all.
bool software_renderer(std::optional<std::string_view> renderer);

}  // namespace shell
