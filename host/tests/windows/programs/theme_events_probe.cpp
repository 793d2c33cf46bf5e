// The real program with a listener on the shell's theme-changed event, which the product itself
// does not listen to: it writes "theme-changed <window> <theme>" to standard error.
#include <cstdio>
#include <string>

#include "lib/app_context.hpp"
#include "lib/run.hpp"

int main(int, char**) {
    shell::RunHandlers handlers;
    handlers.theme_changed = [](std::string_view window, shell::Theme theme) {
        const std::string line = "theme-changed " + std::string(window) + (theme == shell::Theme::dark ? " dark\n" : " light\n");
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    };
    return xiuhe::main_with(&xiuhe::build_context, std::move(handlers));
}
