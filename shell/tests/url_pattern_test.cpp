#include "core/url_pattern.hpp"

#include <gtest/gtest.h>

#include "core/glob.hpp"

namespace {

struct GlobCase {
    const char* pattern;
    const char* text;
    bool match;
};

TEST(Glob, MatchesStarsAndQuestionMarksOnly) {
    const GlobCase cases[] = {
        {"main", "main", true},       {"main", "mainx", false},   {"main", "Main", false},
        {"*", "", true},              {"*", "anything", true},    {"ma*", "main", true},
        {"*in", "main", true},        {"m*n", "main", true},      {"m*n", "mains", false},
        {"m?in", "main", true},       {"m?in", "min", false},     {"*a*b*c*", "xxaxxbxxcxx", true},
        {"*a*b*c*", "xxaxxcxxbxx", false}, {"a**b", "ab", true},  {"", "", true},
        {"", "a", false},             {"[ab]", "a", false},       {"[ab]", "[ab]", true},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

TEST(Glob, HostilePatternStaysFast) {
    // Exponential backtracking would not finish; the single-star retry does in microseconds.
    const std::string text(5000, 'a');
    const std::string pattern = std::string(50, '*') + std::string(20, 'a') + "b";
    EXPECT_FALSE(shell::glob_match(pattern, text));
}

struct PatternCase {
    const char* pattern;
    const char* url;
    bool match;
};

TEST(UrlPattern, MatchesComponentByComponent) {
    const PatternCase cases[] = {
        {"https://xiuhe.ai/*", "https://xiuhe.ai/login", true},
        {"https://xiuhe.ai/*", "https://xiuhe.ai/", true},
        {"https://xiuhe.ai", "https://xiuhe.ai/any/path?q=1", true},  // no path, no query: any
        {"https://xiuhe.ai/login", "https://xiuhe.ai/login?next=%2F", true},
        {"https://xiuhe.ai/login?", "https://xiuhe.ai/login?next=1", false},  // empty query pattern
        {"https://xiuhe.ai/login", "https://xiuhe.ai/logout", false},
        {"https://xiuhe.ai/*", "http://xiuhe.ai/login", false},
        {"HTTPS://XIUHE.AI/*", "https://xiuhe.ai/login", true},
        {"https://*.xiuhe.ai/*", "https://app.xiuhe.ai/x", true},
        {"https://*.xiuhe.ai/*", "https://xiuhe.ai/x", false},
        // A wildcard in the host cannot reach into the path or be fed by credentials.
        {"https://*.xiuhe.ai/*", "https://evil.test/.xiuhe.ai/", false},
        {"https://*xiuhe.ai/*", "https://evilxiuhe.ai.test/", false},
        {"https://xiuhe.ai/*", "https://xiuhe.ai@evil.test/", false},
        {"https://*/*", "https://user:pw@xiuhe.ai/", false},
        // Ports: none means the default one only.
        {"https://xiuhe.ai/*", "https://xiuhe.ai:443/x", true},
        {"https://xiuhe.ai/*", "https://xiuhe.ai:8443/x", false},
        {"https://xiuhe.ai:8443/*", "https://xiuhe.ai:8443/x", true},
        {"https://xiuhe.ai:443/*", "https://xiuhe.ai/x", true},
        {"http://127.0.0.1:*/*", "http://127.0.0.1:38211/page.html", true},
        {"http://127.0.0.1/*", "http://127.0.0.1:38211/page.html", false},
        // The fragment never takes part; the path compares in its parsed form.
        {"https://xiuhe.ai/login", "https://xiuhe.ai/login#top", true},
        {"https://xiuhe.ai/a/b", "https://xiuhe.ai/a/x/../b", true},
        // Malformed patterns match nothing.
        {"xiuhe.ai/*", "https://xiuhe.ai/", false},
        {"https://", "https://xiuhe.ai/", false},
        {"https://u@xiuhe.ai/", "https://u@xiuhe.ai/", false},
        {"https://xiuhe.ai:99999/", "https://xiuhe.ai:99999/", false},
        {"https://xiuhe.ai:/", "https://xiuhe.ai/", false},
        {"https://xiuhe.ai/*", "not a url", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::url_pattern_matches(c.pattern, c.url), c.match) << c.pattern << " ~ " << c.url;
}

}  // namespace
