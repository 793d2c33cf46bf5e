// The Windows backend's display-free rules: which builds have dark frames, and DPI scaling.
#include <gtest/gtest.h>

#include "win32/dark_mode.hpp"
#include "win32/dpi_scale.hpp"

namespace dark_mode = shell::win32::dark_mode;

TEST(WindowTheme, DarkFramesFromBuild17763WithTheAttributeByBuild) {
    const struct {
        std::uint32_t major, minor, build;
        std::optional<std::uint32_t> attribute;
    } cases[] = {
        {10, 0, 17134, std::nullopt}, {10, 0, 17762, std::nullopt}, {10, 0, 17763, 19u}, {10, 0, 18362, 19u},
        {10, 0, 18985, 19u},          {10, 0, 18986, 20u},          {10, 0, 22631, 20u}, {6, 3, 9600, std::nullopt},
        {6, 1, 20000, std::nullopt},  {10, 1, 20000, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dark_mode::supported(c.major, c.minor, c.build), c.attribute.has_value()) << c.build;
        EXPECT_EQ(dark_mode::frame_attribute(c.major, c.minor, c.build), c.attribute) << c.build;
    }
}

TEST(DpiScale, LogicalSizesScaleWithTheMonitorAndRound) {
    const struct {
        double logical;
        unsigned dpi;
        int physical;
    } cases[] = {
        {1280, 96, 1280}, {820, 96, 820},  {1280, 144, 1920}, {820, 144, 1230}, {1280, 120, 1600},
        {820, 120, 1025}, {960, 192, 1920}, {640, 168, 1120},  {1280, 0, 1280},  {801, 120, 1001},
        {803, 120, 1004},  // 1003.75 rounds up
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::win32::dpi_scale::to_physical(c.logical, c.dpi), c.physical) << c.logical << " at " << c.dpi;
}

#include "win32/missing_runtime.hpp"

TEST(MissingRuntimeDialog, SaysWhatIsMissingWithALinkToTheDownloadPage) {
    namespace d = shell::win32::missing_runtime;
    EXPECT_EQ(d::kTitle, L"Error");
    // Five lines and a final break; the link's target and visible text are both the page.
    const std::wstring link = L"<a href=\"" + std::wstring(d::kDownloadPage) + L"\">" + std::wstring(d::kDownloadPage) + L"</a>";
    EXPECT_EQ(std::wstring(d::kContent), L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from " +
                                             link + L"\n\nYou may have it installed on another user account, but it is not "
                                                    L"available for this one.\n");
    EXPECT_TRUE(d::kDownloadPage.starts_with(L"https://"));
    EXPECT_EQ(d::kFlags, 0x0009u) << "hyperlinks enabled and cancellation allowed, nothing else";
    EXPECT_EQ(d::kButtons, 0x0001u) << "one OK button";
    EXPECT_EQ(d::kErrorIcon, -2) << "the standard error icon";
}
