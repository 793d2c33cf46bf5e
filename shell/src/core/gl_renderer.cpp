#include "core/gl_renderer.hpp"

#include "shell/text.hpp"

namespace shell {

bool software_renderer(std::optional<std::string_view> renderer) {
    if (!renderer || renderer->empty()) return true;
    const std::string name = text::ascii_lower(*renderer);
    for (const std::string_view software : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (name.find(software) != std::string::npos) return true;
    return false;
}

}  // namespace shell
