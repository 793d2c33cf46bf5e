#include "lib/config.hpp"

#include <gtest/gtest.h>

#include "lib/app_context.hpp"
#include "lib/window_icon.hpp"

namespace {

TEST(Config, TopLevelValues) {
    const auto c = *xiuhe::build_config();
    EXPECT_EQ(c.product_name, "岫禾AI");
    EXPECT_EQ(c.product_name->size(), 8u);
    EXPECT_EQ(c.version, "0.2.0");
    EXPECT_EQ(c.identifier, "ai.xiuhe.desktop");
    EXPECT_TRUE(c.unapplied.plugins.empty());
    EXPECT_EQ(c.unapplied.build.frontend_dist, "../dist");
    ASSERT_TRUE(c.unapplied.build.dev_url);
    EXPECT_EQ(c.unapplied.build.dev_url->href(), "http://localhost:1420/");
    EXPECT_EQ(c.unapplied.bundle.webview_install_mode, shell::WebviewInstallMode::download_bootstrapper);
    EXPECT_FALSE(c.unapplied.bundle.fixed_runtime_path);
    EXPECT_FALSE(c.unapplied.tray_icon);
}

TEST(Config, SecurityIsAllOff) {
    const auto s = (*xiuhe::build_config()).unapplied.security;
    EXPECT_FALSE(s.csp);
    EXPECT_FALSE(s.dev_csp);
    EXPECT_FALSE(s.freeze_prototype);
    EXPECT_FALSE(s.dangerous_disable_asset_csp_modification);
    EXPECT_FALSE(s.asset_protocol_enabled);
    EXPECT_TRUE(s.asset_protocol_scope.empty());
    EXPECT_FALSE(s.isolation);
    EXPECT_FALSE(s.global_api);
    EXPECT_TRUE(s.capabilities.empty());
    EXPECT_TRUE(s.headers.empty());
}

TEST(Config, MainWindow) {
    const auto c = *xiuhe::build_config();
    ASSERT_EQ(c.windows.size(), 1u);
    const auto& w = c.windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_TRUE(w.create);
    ASSERT_TRUE(std::holds_alternative<shell::Url>(w.url));
    const auto& url = std::get<shell::Url>(w.url);
    EXPECT_EQ(url.href(), "https://" XIUHE_SERVICE_HOST "/login");
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.path(), "/login");
    EXPECT_EQ(w.title, "岫禾AI");
    // The title owns its text (a copy), so it outlives and is independent of the product name.
    static_assert(std::is_same_v<decltype(w.title), std::string>);
    EXPECT_EQ(w.width, 1280);
    EXPECT_EQ(w.height, 820);
    EXPECT_EQ(w.min_width, 960);
    EXPECT_EQ(w.min_height, 640);
    EXPECT_FALSE(w.max_width);
    EXPECT_FALSE(w.max_height);
    EXPECT_FALSE(w.x);
    EXPECT_TRUE(w.center);
    EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
    EXPECT_TRUE(w.decorations && w.unapplied.shadow && w.focus && w.visible);
    EXPECT_FALSE(w.maximized || w.unapplied.fullscreen || w.always_on_top || w.always_on_bottom || w.skip_taskbar);
    EXPECT_FALSE(w.unapplied.visible_on_all_workspaces || w.unapplied.content_protected);
    EXPECT_FALSE(w.theme || w.unapplied.background_color || w.user_agent || w.data_directory || w.proxy_url);
    EXPECT_FALSE(w.additional_browser_args || w.devtools || w.unapplied.parent);
    EXPECT_TRUE(w.javascript_enabled && w.autofill && w.unapplied.drag_drop_enabled);
    EXPECT_FALSE(w.incognito || w.zoom_hotkeys_enabled || w.unapplied.browser_extensions_enabled || w.use_https_scheme);
}

TEST(Config, PackageFacts) {
    const auto p = *xiuhe::build_package_info();
    EXPECT_EQ(p.name, "岫禾AI");
    EXPECT_EQ(p.authors, "Xiuhe AI");
    EXPECT_EQ(p.description, "岫禾AI Windows desktop client");
    EXPECT_EQ(p.crate_name, "xiuhe-ai");
    EXPECT_EQ(p.version, *shell::SemVer::parse("0.2.0"));
    // Compared as a version, not as text: "0.10.0" sorts after "0.2.0".
    EXPECT_LT(p.version, *shell::SemVer::parse("0.10.0"));
    EXPECT_GT(p.version, *shell::SemVer::parse("0.2.0-rc.1"));
}

TEST(Context, HoldsEveryPieceAndIsMoveOnly) {
    static_assert(!std::is_copy_constructible_v<shell::Context>);
    static_assert(std::is_nothrow_move_constructible_v<shell::Context>);
    auto ctx = *xiuhe::build_context(xiuhe::packed_assets());
    EXPECT_EQ(ctx.config.identifier, "ai.xiuhe.desktop");
    EXPECT_EQ(ctx.package_info.name, "岫禾AI");
    static_assert(std::is_same_v<decltype(ctx.package_info.name), std::string>, "a copy of its own");
    EXPECT_FALSE(ctx.app_icon);
    EXPECT_FALSE(ctx.module_page_scripts);
    ASSERT_TRUE(ctx.default_window_icon);
    EXPECT_EQ(ctx.default_window_icon->rgba.data(), xiuhe::kWindowIconRgba) << "referenced in place, not copied";
    ASSERT_NE(ctx.assets, nullptr);
    const auto* assets = ctx.assets.get();
    shell::Context moved = std::move(ctx);
    EXPECT_EQ(moved.assets.get(), assets);
}

}  // namespace
