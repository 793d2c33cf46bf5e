#include "shell/local_origin.hpp"

#include <gtest/gtest.h>

namespace {

TEST(LocalOrigin, WebviewOriginFromFirstUrl) {
    const struct {
        const char* url;
        const char* origin;
    } cases[] = {
        {"https://xiuhe.ai/login", "https://xiuhe.ai"},
        {"https://xiuhe.ai:443/login", "https://xiuhe.ai"},
        {"https://xiuhe.ai:8443/login", "https://xiuhe.ai:8443"},
        {"http://localhost:1420/", "http://localhost:1420"},
        {"data:text/html,hello", "null"},
        {"sill://localhost/index.html", "http://sill.localhost"},
    };
    for (const auto& c : cases) {
        const auto url = shell::Url::parse(c.url);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(shell::local_origin::webview_origin(*url), c.origin) << c.url;
    }
}

TEST(LocalOrigin, AppUrlIsUnderTheScheme) {
    EXPECT_EQ(shell::local_origin::app_url("index.html"), "sill://localhost/index.html");
    EXPECT_EQ(shell::local_origin::app_url("/assets/a.js"), "sill://localhost/assets/a.js");
}

}  // namespace
