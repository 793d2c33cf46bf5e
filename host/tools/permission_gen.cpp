// Build-time generator: reads the page-command vocabulary (host/src/lib/permissions.txt) and
// writes a header of constexpr tables for host/src/lib/permission_table.cpp.
//
//   permission_gen <permissions.txt> <output.hpp>
//
// It checks what a typo would break (order, duplicates, default sets naming unknown commands) so
// that a bad vocabulary fails the build instead of shipping. Standard library only: a cross build
// compiles it for the build machine.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Module {
    std::string name;
    std::vector<std::string> commands;
    std::vector<std::string> defaults;
    int line = 0;
};

struct Vocabulary {
    std::vector<Module> modules;
    std::vector<std::string> core_default;
};

bool fail(const std::string& where, int line, const std::string& what) {
    std::fprintf(stderr, "%s:%d: %s\n", where.c_str(), line, what.c_str());
    return false;
}

bool is_name(const std::string& s) {
    if (s.empty() || !(s[0] >= 'a' && s[0] <= 'z')) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// Joins continuation lines (those that start with white space) onto the directive before them.
bool read(const std::string& path, Vocabulary& out) {
    std::ifstream in(path);
    if (!in) return fail(path, 0, "cannot read");
    struct Directive {
        std::string key;
        std::vector<std::string> words;
        int line;
    };
    std::vector<Directive> directives;
    std::string text;
    for (int n = 1; std::getline(in, text); ++n) {
        if (const auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
        std::istringstream words(text);
        std::string word;
        const bool continuation = !text.empty() && (text[0] == ' ' || text[0] == '\t');
        if (!(words >> word)) continue;
        if (continuation) {
            if (directives.empty()) return fail(path, n, "continuation without a directive");
            directives.back().words.push_back(word);
        } else {
            directives.push_back({word, {}, n});
        }
        while (words >> word) directives.back().words.push_back(word);
    }

    for (const auto& d : directives) {
        for (const auto& w : d.words)
            if (!is_name(w)) return fail(path, d.line, "not a name: '" + w + "'");
        if (d.key == "module") {
            if (d.words.size() != 1) return fail(path, d.line, "module takes one name");
            out.modules.push_back({d.words[0], {}, {}, d.line});
        } else if (d.key == "commands" || d.key == "default") {
            if (out.modules.empty()) return fail(path, d.line, d.key + " before any module");
            auto& list = d.key == "commands" ? out.modules.back().commands : out.modules.back().defaults;
            if (!list.empty()) return fail(path, d.line, "second '" + d.key + "' for module " + out.modules.back().name);
            list = d.words;
        } else if (d.key == "core-default") {
            out.core_default = d.words;
        } else {
            return fail(path, d.line, "unknown directive '" + d.key + "'");
        }
    }
    return true;
}

bool check(const std::string& path, Vocabulary& v) {
    std::set<std::string> names;
    for (const auto& m : v.modules) {
        if (!names.insert(m.name).second) return fail(path, m.line, "module " + m.name + " twice");
        if (m.commands.empty()) return fail(path, m.line, "module " + m.name + " has no commands");
        for (std::size_t i = 1; i < m.commands.size(); ++i)
            if (!(m.commands[i - 1] < m.commands[i]))
                return fail(path, m.line, "module " + m.name + ": '" + m.commands[i] + "' out of order or repeated");
        std::set<std::string> seen;
        for (const auto& d : m.defaults) {
            if (!std::binary_search(m.commands.begin(), m.commands.end(), d))
                return fail(path, m.line, "module " + m.name + ": default names unknown command '" + d + "'");
            if (!seen.insert(d).second) return fail(path, m.line, "module " + m.name + ": '" + d + "' twice in default");
        }
    }
    std::set<std::string> listed;
    for (const auto& name : v.core_default) {
        if (!names.count(name)) return fail(path, 0, "core-default names unknown module '" + name + "'");
        if (!listed.insert(name).second) return fail(path, 0, "core-default lists '" + name + "' twice");
    }
    if (listed.size() != names.size()) return fail(path, 0, "core-default must list every module");
    // Byte order of the module keys ("core:<name>") is the order of the names.
    std::sort(v.modules.begin(), v.modules.end(), [](const Module& a, const Module& b) { return a.name < b.name; });
    return true;
}

void write_list(std::ostream& out, const std::string& name, const std::vector<std::string>& items) {
    out << "inline constexpr std::string_view " << name << "[] = {";
    for (std::size_t i = 0; i < items.size(); ++i) out << (i % 4 == 0 ? "\n    " : " ") << '"' << items[i] << "\",";
    out << "\n};\n";
}

std::string generate(const Vocabulary& v) {
    std::ostringstream out;
    out << "// Generated by permission_gen from permissions.txt. Do not edit.\n"
           "#pragma once\n\n#include <cstddef>\n#include <span>\n#include <string_view>\n\n"
           "namespace xiuhe::permission_data {\n\n"
           "struct Module {\n"
           "    std::string_view name;\n"
           "    std::span<const std::string_view> commands;     // byte order\n"
           "    std::span<const std::string_view> default_set;  // listed order\n"
           "};\n\n";
    std::size_t total = 0;
    for (const auto& m : v.modules) {
        write_list(out, "k_" + m.name + "_commands", m.commands);
        write_list(out, "k_" + m.name + "_default", m.defaults);
        total += m.commands.size();
    }
    out << "\n// In byte order of the module keys.\ninline constexpr Module kModules[] = {\n";
    for (const auto& m : v.modules)
        out << "    {\"" << m.name << "\", k_" << m.name << "_commands, k_" << m.name << "_default},\n";
    out << "};\n\n";
    write_list(out, "kCoreDefault", v.core_default);
    out << "\ninline constexpr std::size_t kCommandCount = " << total << ";\n\n}  // namespace xiuhe::permission_data\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: permission_gen <permissions.txt> <output.hpp>\n");
        return 2;
    }
    Vocabulary v;
    if (!read(argv[1], v) || !check(argv[1], v)) return 1;
    const std::string text = generate(v);
    // Rewrite only on change, so that an unchanged vocabulary rebuilds nothing downstream.
    {
        std::ifstream old(argv[2], std::ios::binary);
        std::ostringstream current;
        current << old.rdbuf();
        if (old && current.str() == text) return 0;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    return out.good() ? 0 : 1;
}
