// asset_pack <front-end folder> <output.cpp>: packs the built console into generated C++.
// The output is rewritten only when its content changes, so an unchanged console rebuilds nothing.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>

#include "asset_pack.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <front-end folder> <output.cpp>\n", argv[0]);
        return 2;
    }
    try {
        const auto files = xiuhe::asset_pack::pack_directory(argv[1]);
        if (files.empty()) throw std::runtime_error(std::string("no files in ") + argv[1]);
        const auto source = xiuhe::asset_pack::generate_source(files);
        std::ifstream old(argv[2], std::ios::binary);
        if (old && std::string(std::istreambuf_iterator<char>(old), {}) == source) return 0;
        old.close();
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << source;
        out.close();
        if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "asset_pack: %s\n", e.what());
        return 1;
    }
    return 0;
}
