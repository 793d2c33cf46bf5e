#include "shell/url.hpp"

#include <gtest/gtest.h>

namespace {

using shell::Url;

struct Parsed {
    const char* input;
    const char* href;
    const char* host;
    int port;  // -1: none
    const char* path;
};

TEST(Url, ParsesAndSerialisesAbsoluteUrls) {
    const Parsed cases[] = {
        {"https://xiuhe.ai/login", "https://xiuhe.ai/login", "xiuhe.ai", -1, "/login"},
        {"HTTPS://XiuHe.AI/login", "https://xiuhe.ai/login", "xiuhe.ai", -1, "/login"},
        {"http://localhost:1420/", "http://localhost:1420/", "localhost", 1420, "/"},
        {"http://localhost:80/", "http://localhost/", "localhost", -1, "/"},
        {"https://example.com:443", "https://example.com/", "example.com", -1, "/"},
        {"https://a.b/x/./y/../z", "https://a.b/x/z", "a.b", -1, "/x/z"},
        {"https:\\\\a.b\\c", "https://a.b/c", "a.b", -1, "/c"},
        {"  https://a.b/p q  ", "https://a.b/p%20q", "a.b", -1, "/p%20q"},
        {"http://127.1/", "http://127.0.0.1/", "127.0.0.1", -1, "/"},
        {"http://0x7f.0.0.1/", "http://127.0.0.1/", "127.0.0.1", -1, "/"},
        {"http://[::1]:8080/a", "http://[::1]:8080/a", "[::1]", 8080, "/a"},
        {"https://u:p@h.example/", "https://u:p@h.example/", "h.example", -1, "/"},
        {"https://h.example/a?b=c#d", "https://h.example/a?b=c#d", "h.example", -1, "/a"},
        {"sill://localhost/index.html", "sill://localhost/index.html", "localhost", -1, "/index.html"},
        {"data:text/html,<p>hi</p>", "data:text/html,<p>hi</p>", "", -1, "text/html,<p>hi</p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto url = Url::parse(c.input);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->href(), c.href);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->port() ? int(*url->port()) : -1, c.port);
        EXPECT_EQ(url->path(), c.path);
    }
}

TEST(Url, RejectsWhatIsNotAnAbsoluteUrl) {
    const char* rejected[] = {
        "",
        "/login",
        "xiuhe.ai/login",
        "1https://a.b/",
        "https://",
        "https://a b/",
        "https://a<b/",
        "https://a%2Fb/",
        "https://a.b:65536/",
        "https://a.b:12x/",
        "http://[::1/",
        "http://[1:2:3:4:5:6:7:8:9]/",
        "http://1.2.3.256/",
        "http://1.2.3.4.5/",
        "https://岫禾.ai/",  // hosts must be ASCII: no IDNA mapping
    };
    for (const char* input : rejected) EXPECT_FALSE(Url::parse(input).has_value()) << input;
}

TEST(Url, QueryAndFragmentAreSeparate) {
    const auto url = Url::parse("https://h.example/p?q=1#frag");
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->has_query());
    EXPECT_EQ(url->query(), "q=1");
    EXPECT_EQ(url->fragment(), "frag");
    const auto bare = Url::parse("https://h.example/p");
    EXPECT_FALSE(bare->has_query());
    EXPECT_FALSE(bare->has_fragment());
}

// The parser runs at compile time too: products reject bad build settings with static_assert.
static_assert(Url::parse("https://xiuhe.ai/login").has_value());
static_assert(!Url::parse("https://xiuhe ai/login").has_value());

}  // namespace
