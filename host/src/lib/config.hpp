#pragma once

#include <string_view>

#include "shell/config.hpp"
#include "shell/context.hpp"
#include "shell/result.hpp"

namespace xiuhe {

// Compiled-in values; the build settings behind them are checked when the build compiles this.
inline constexpr std::string_view kProductName = "岫禾AI";
inline constexpr std::string_view kVersion = "0.2.0";
inline constexpr std::string_view kIdentifier = "ai.xiuhe.desktop";
inline constexpr std::string_view kStartUrl = "https://" XIUHE_SERVICE_HOST "/login";
inline constexpr std::string_view kDevUrl = "http://localhost:1420/";
inline constexpr std::string_view kFrontendDist = "../dist";

// Each parses compiled-in text; the checks above make a failure impossible with the shipped values.
shell::Result<shell::AppConfig> build_config();
shell::Result<shell::PackageInfo> build_package_info();

}  // namespace xiuhe
