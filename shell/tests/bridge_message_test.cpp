#include "core/bridge_message.hpp"

#include <gtest/gtest.h>

#include "shell/text.hpp"

namespace {

using shell::BridgeCall;
using shell::BridgeMessageError;

TEST(BridgeMessage, ReadsAWellFormedCall) {
    const auto r = shell::parse_bridge_message(
        R"({"id":7,"cmd":"plugin:window|set_title","args":{"title":"岫禾AI","n":[1,2]},"doc":"sill://localhost/"})");
    ASSERT_TRUE(std::holds_alternative<BridgeCall>(r)) << std::get<BridgeMessageError>(r).reason;
    const auto& call = std::get<BridgeCall>(r);
    EXPECT_EQ(call.id, 7u);
    EXPECT_EQ(call.command, "plugin:window|set_title");
    EXPECT_EQ(call.args_json, R"({"n":[1,2],"title":"岫禾AI"})");
    EXPECT_EQ(call.document_url, "sill://localhost/");
}

TEST(BridgeMessage, RejectsMalformedMessages) {
    struct Case {
        std::string text;
        bool answerable;  // the id was readable, so the page gets an error
    } cases[] = {
        {"", false},
        {"null", false},
        {"[1,2]", false},
        {"\"text\"", false},
        {"{", false},
        {R"({"id":1,"cmd":"a","args":{},"doc":""} trailing)", false},
        {R"({"cmd":"a","args":{},"doc":""})", false},
        {R"({"id":-1,"cmd":"a","args":{},"doc":""})", false},
        {R"({"id":1.5,"cmd":"a","args":{},"doc":""})", false},
        {R"({"id":"1","cmd":"a","args":{},"doc":""})", false},
        {R"({"id":9007199254740992,"cmd":"a","args":{},"doc":""})", false},  // past 2^53-1
        {R"({"id":1,"cmd":"a","args":{}})", true},
        {R"({"id":1,"cmd":"a","args":{},"doc":"","extra":0})", true},
        {R"({"id":1,"command":"a","args":{},"doc":""})", true},
        {R"({"id":1,"cmd":7,"args":{},"doc":""})", true},
        {R"({"id":1,"cmd":"","args":{},"doc":""})", true},
        {R"({"id":1,"cmd":"a\u0000b","args":{},"doc":""})", true},
        {R"({"id":1,"cmd":"a\nb","args":{},"doc":""})", true},
        {R"({"id":1,"cmd":")" + std::string(257, 'x') + R"(","args":{},"doc":""})", true},
        {R"({"id":1,"cmd":"a","args":[],"doc":""})", true},
        {R"({"id":1,"cmd":"a","args":null,"doc":""})", true},
        {R"({"id":1,"cmd":"a","args":{},"doc":null})", true},
        {"{\"id\":1,\"cmd\":\"a\xff\",\"args\":{},\"doc\":\"\"}", false},        // bad UTF-8
        {"{\"id\":1,\"cmd\":\"\xc0\xaf\",\"args\":{},\"doc\":\"\"}", false},     // overlong
        {"{\"id\":1,\"cmd\":\"\xed\xa0\x80\",\"args\":{},\"doc\":\"\"}", false}, // encoded surrogate
        {R"({"id":1,"cmd":"\ud800","args":{},"doc":""})", false},               // lone escaped surrogate
    };
    for (const auto& c : cases) {
        const auto r = shell::parse_bridge_message(c.text);
        ASSERT_TRUE(std::holds_alternative<BridgeMessageError>(r)) << c.text;
        const auto& e = std::get<BridgeMessageError>(r);
        EXPECT_EQ(e.id.has_value(), c.answerable) << c.text << ": " << e.reason;
        EXPECT_FALSE(e.reason.empty());
    }
}

TEST(BridgeMessage, BoundsSizeAndNesting) {
    const std::string head = R"({"id":3,"cmd":"a","doc":"","args":{"s":")";
    const std::string tail = R"("}})";
    const std::string fits(shell::kMaxBridgeMessage - head.size() - tail.size(), 'x');
    EXPECT_TRUE(std::holds_alternative<BridgeCall>(shell::parse_bridge_message(head + fits + tail)));
    EXPECT_TRUE(std::holds_alternative<BridgeMessageError>(shell::parse_bridge_message(head + fits + "x" + tail)));

    auto nested = [](std::size_t depth) {
        return R"({"id":3,"cmd":"a","doc":"","args":{"v":)" + std::string(depth, '[') + std::string(depth, ']') + "}}";
    };
    // The envelope and args are two levels.
    EXPECT_TRUE(std::holds_alternative<BridgeCall>(shell::parse_bridge_message(nested(shell::kMaxBridgeDepth - 2))));
    EXPECT_TRUE(std::holds_alternative<BridgeMessageError>(shell::parse_bridge_message(nested(shell::kMaxBridgeDepth - 1))));
    // Brackets inside strings do not count.
    const std::string in_string = R"({"id":3,"cmd":"a","doc":"","args":{"v":")" + std::string(1000, '[') + "\"}}";
    EXPECT_TRUE(std::holds_alternative<BridgeCall>(shell::parse_bridge_message(in_string)));
    // Deep enough to overflow a recursive parser's stack: refused before parsing.
    EXPECT_TRUE(std::holds_alternative<BridgeMessageError>(shell::parse_bridge_message(std::string(500000, '['))));
}

TEST(Utf8, AcceptsExactlyWellFormedText) {
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true}, {"ascii", true}, {"岫禾", true}, {"\xf0\x9f\x98\x80", true}, {"\xf4\x8f\xbf\xbf", true},
        {"\x80", false}, {"\xc2", false}, {"\xe5\xb2", false}, {"\xc1\xbf", false}, {"\xe0\x9f\xbf", false},
        {"\xf0\x8f\xbf\xbf", false}, {"\xf4\x90\x80\x80", false}, {"\xed\xbf\xbf", false}, {"\xff", false},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::text::valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
}

}  // namespace
