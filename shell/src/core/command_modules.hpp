// The shell's built-in command modules: which commands they implement and how they answer.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/permission_decision.hpp"
#include "shell/context.hpp"

namespace shell {

struct CommandResult {
    bool ok = false;
    std::string value;  // ok: the result as JSON text; otherwise the error message
};

using CommandHandler = std::function<CommandResult(const Context& context, std::string_view args_json)>;

class CommandModules final : public CommandClaims {
public:
    void add_module(std::string name);
    void add_command(const std::string& module, std::string command, CommandHandler handler);
    bool claims(std::string_view module, std::string_view command) const override;
    // Nothing when the module does not implement the command.
    const CommandHandler* find(std::string_view module, std::string_view command) const;
    std::vector<std::string> module_names() const;

private:
    std::map<std::string, std::map<std::string, CommandHandler, std::less<>>, std::less<>> modules_;
};

// app, event, image, menu, path, resources, webview, window, and the internal module that holds
// the channel-fetch command. Only a few commands have bodies: a product that grants nothing
// never reaches them, and a grant reaches "not found" for the rest.
CommandModules builtin_modules();

}  // namespace shell
