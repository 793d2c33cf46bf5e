// The lookup and the decision against a table that grants and denies.
#include "core/permission_decision.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

using shell::Caller;
using shell::GrantEntry;
using shell::LocalContext;
using shell::local_origin::Form;
using shell::ModuleCall;
using shell::Refusal;
using shell::RemoteContext;

struct FakeModules final : shell::CommandClaims {
    std::set<std::pair<std::string, std::string>> commands;
    bool claims(std::string_view m, std::string_view c) const override {
        return commands.count({std::string(m), std::string(c)}) > 0;
    }
};

const char* kLocal = "sill://localhost/index.html";
const char* kService = "https://xiuhe.ai/login";

TEST(ClassifyCaller, OnlyTheExactLocalOriginIsLocal) {
    struct Case {
        const char* url;
        Form form;
        bool https;
        bool local;
    } cases[] = {
        {"sill://localhost/", Form::custom_scheme, false, true},
        {"sill://localhost/assets/x.js?q#f", Form::custom_scheme, false, true},
        {"SILL://localhost/", Form::custom_scheme, false, true},
        // Hosts of non-special schemes keep their case, so this is another origin.
        {"sill://LOCALHOST/", Form::custom_scheme, false, false},
        {"sill://localhost:8080/", Form::custom_scheme, false, false},
        {"sill://u@localhost/", Form::custom_scheme, false, false},
        {"sill://other/", Form::custom_scheme, false, false},
        {"sill://localhost.evil.test/", Form::custom_scheme, false, false},
        // The other backend's form is remote here: http://sill.localhost could be a real server.
        {"http://sill.localhost/", Form::custom_scheme, false, false},
        {"http://sill.localhost/index.html", Form::http_host, false, true},
        {"http://sill.localhost:80/", Form::http_host, false, true},
        {"http://sill.localhost:8080/", Form::http_host, false, false},
        {"https://sill.localhost/", Form::http_host, false, false},
        {"https://sill.localhost/", Form::http_host, true, true},
        {"http://x.sill.localhost/", Form::http_host, false, false},
        {"sill://localhost/", Form::http_host, false, false},
        {"https://xiuhe.ai/login", Form::custom_scheme, false, false},
        {"about:blank", Form::custom_scheme, false, false},
        {"", Form::custom_scheme, false, false},
        {"data:text/html,hi", Form::http_host, false, false},
    };
    for (const auto& c : cases) {
        const auto context = shell::classify_caller(c.url, c.form, c.https);
        EXPECT_EQ(context.local, c.local) << c.url;
        EXPECT_EQ(context.url, c.url);
    }
}

// window "main" may call set_title from local pages; any window whose label starts with "tool-"
// may from the service's pages; web view "probe" may call version from anywhere under xiuhe.ai;
// close is allowed locally only; set_title is denied under /admin; center is allowed but denied
// locally.
shell::PermissionTable test_table() {
    shell::PermissionTable t;
    t.allowed_commands["plugin:window|set_title"] = {
        GrantEntry{LocalContext{}, {"main"}, {}},
        GrantEntry{RemoteContext{"https://xiuhe.ai/*"}, {"tool-*"}, {}},
    };
    t.allowed_commands["plugin:app|version"] = {GrantEntry{RemoteContext{"https://*.xiuhe.ai/*"}, {}, {"probe"}},
                                                GrantEntry{RemoteContext{"https://xiuhe.ai/*"}, {}, {"probe"}}};
    t.denied_commands["plugin:window|set_title"] = {GrantEntry{RemoteContext{"https://xiuhe.ai/admin*"}, {"x"}, {}}};
    t.allowed_commands["plugin:window|close"] = {GrantEntry{LocalContext{}, {"*"}, {}}};
    t.denied_commands["plugin:window|close"] = {GrantEntry{RemoteContext{"https://*"}, {"nomatch"}, {}}};
    t.allowed_commands["plugin:window|center"] = {GrantEntry{LocalContext{}, {"*"}, {}}};
    t.denied_commands["plugin:window|center"] = {GrantEntry{LocalContext{}, {"unrelated"}, {}}};
    t.allowed_commands["greet"] = {GrantEntry{LocalContext{}, {"main"}, {}}};
    return t;
}

TEST(LookupAccess, MatchesContextAndLabelsAndLetsDenialsWin) {
    const auto table = test_table();
    struct Case {
        const char* command;
        const char* window;
        const char* webview;
        const char* url;
        std::size_t grants;  // 0: nothing
    } cases[] = {
        {"plugin:window|set_title", "main", "main", kLocal, 1},
        {"plugin:window|set_title", "other", "main", kLocal, 0},      // label does not match
        {"plugin:window|set_title", "main", "main", kService, 0},     // local grant, remote page
        {"plugin:window|set_title", "tool-1", "x", kService, 1},      // remote grant, label glob
        {"plugin:window|set_title", "tool-1", "x", kLocal, 0},        // remote grant, local page
        {"plugin:window|set_title", "tool-1", "x", "https://evil.test/", 0},
        {"plugin:window|set_title", "tool-1", "x", "https://xiuhe.ai/admin/users", 0},  // denied
        {"plugin:window|set_title", "main", "main", kLocal, 1},  // that denial is for remote pages
        {"plugin:app|version", "any", "probe", "https://app.xiuhe.ai/", 1},
        {"plugin:app|version", "any", "probe", kService, 1},
        {"plugin:app|version", "any", "probe2", kService, 0},         // web view label must match
        {"plugin:app|version", "probe", "x", kService, 0},            // a window label is not a web view's
        {"plugin:window|close", "main", "main", kLocal, 1},
        // A denial matching the caller's context wins, whatever labels it names.
        {"plugin:window|center", "main", "main", kLocal, 0},
        {"plugin:window|set_focus", "main", "main", kLocal, 0},       // not in the table
    };
    for (const auto& c : cases) {
        const auto context = shell::classify_caller(c.url, Form::custom_scheme);
        const auto r = shell::lookup_access(table, c.command, c.window, c.webview, context);
        EXPECT_EQ(r ? r->size() : 0, c.grants) << c.command << " " << c.window << "/" << c.webview << " " << c.url;
        if (r) {
            EXPECT_FALSE(r->empty()) << "nothing is returned as an empty list";
        }
    }
    // Only the matching entries come back: xiuhe.ai/* does not cover app.xiuhe.ai.
    const auto two = shell::lookup_access(table, "plugin:app|version", "w", "probe",
                                          shell::classify_caller("https://app.xiuhe.ai/", Form::custom_scheme));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->front(), table.allowed_commands.at("plugin:app|version")[0]);
}

TEST(DecideCall, FollowsTheFourSteps) {
    const auto table = test_table();
    const shell::PermissionGate gate(table);
    FakeModules modules;
    modules.commands = {{"window", "set_title"}, {"__sill", "fetch_channel_data"}};
    struct Case {
        const char* command;
        const char* window;
        const char* url;
        shell::Decision expected;
    } cases[] = {
        {"plugin:window|set_title", "main", kLocal, ModuleCall{"window", "set_title"}},
        {"plugin:window|set_title", "tool-a", kService, ModuleCall{"window", "set_title"}},
        {"plugin:window|set_title", "other", kLocal, Refusal{"Command plugin:window|set_title not allowed by ACL"}},
        // Granted but no module claims it: not found, with the module's own command name.
        {"plugin:window|close", "main", kLocal, Refusal{"Command close not found"}},
        {"plugin:app|version", "w", kLocal, Refusal{"Command plugin:app|version not allowed by ACL"}},
        // Host commands: from local pages, not found with the full name; from remote ones, not allowed,
        // even when granted to the local context only.
        {"greet", "main", kLocal, Refusal{"Command greet not found"}},
        {"anything", "main", kLocal, Refusal{"Command anything not found"}},
        {"greet", "main", kService, Refusal{"Command greet not allowed by ACL"}},
        // The channel fetch passes step 3 without any grant, from any page.
        {"plugin:__sill|fetch_channel_data", "w", kService, ModuleCall{"__sill", "fetch_channel_data"}},
        {"plugin:__sill|fetch_channel_data", "w", kLocal, ModuleCall{"__sill", "fetch_channel_data"}},
        // ...but nothing else of the internal module does.
        {"plugin:__sill|other", "w", kLocal, Refusal{"Command plugin:__sill|other not allowed by ACL"}},
    };
    for (const auto& c : cases) {
        const Caller caller{c.window, c.window, c.url};
        EXPECT_EQ(shell::decide_call(gate, modules, c.command, caller, Form::custom_scheme), c.expected)
            << c.command << " from " << c.window << " at " << c.url;
    }
}

TEST(DecideCall, HostManifestMakesLocalHostCommandsNeedAGrant) {
    auto table = test_table();
    table.host_manifest_present = true;
    const shell::PermissionGate gate(table);
    FakeModules modules;
    const Caller main{"main", "main", kLocal}, other{"other", "other", kLocal};
    EXPECT_EQ(shell::decide_call(gate, modules, "greet", main, Form::custom_scheme),
              shell::Decision(Refusal{"Command greet not found"}));
    EXPECT_EQ(shell::decide_call(gate, modules, "greet", other, Form::custom_scheme),
              shell::Decision(Refusal{"Command greet not allowed by ACL"}));
}

TEST(DecideCall, MalformedModuleNamesAreNotFound) {
    auto table = test_table();
    table.allowed_commands["plugin:window"] = {GrantEntry{LocalContext{}, {"*"}, {}}};
    table.allowed_commands["plugin:nope|x"] = {GrantEntry{LocalContext{}, {"*"}, {}}};
    const shell::PermissionGate gate(table);
    FakeModules modules;
    const Caller main{"main", "main", kLocal};
    EXPECT_EQ(shell::decide_call(gate, modules, "plugin:window", main, Form::custom_scheme),
              shell::Decision(Refusal{"Command plugin:window not found"}));
    EXPECT_EQ(shell::decide_call(gate, modules, "plugin:nope|x", main, Form::custom_scheme),
              shell::Decision(Refusal{"Command x not found"}));
}

}  // namespace
