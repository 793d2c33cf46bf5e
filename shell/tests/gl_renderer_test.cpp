// Which GL renderers count as software, by the strings Mesa and the GPU drivers report.
#include "core/gl_renderer.hpp"

#include <gtest/gtest.h>

namespace {

TEST(GlRenderer, MesasSoftwareRasterizersAndNoGlAtAllAreSoftware) {
    const struct {
        std::optional<std::string_view> renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI swrast", true},
        {"Software Rasterizer", true},
        {"LLVMPIPE (LLVM 11.0.1, 128 bits)", true},  // case aside
        {std::nullopt, true},                         // no usable GL
        {"", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"virgl (Intel(R) UHD Graphics 630 (CFL GT2))", false},  // a VM's GPU passed through
        {"SVGA3D; build: RELEASE;  LLVM;", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::software_renderer(c.renderer), c.software) << (c.renderer ? *c.renderer : "(none)");
}

}  // namespace
