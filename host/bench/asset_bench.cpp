// Serving each console file through the asset protocol against a raw BrotliDecoderDecompress of the
// same stored stream, measured in the same run. `--report=FILE` writes the markdown section of
// build/bench/report.md.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/asset_protocol.hpp"
#include "lib/embedded_assets.hpp"

namespace {

const xiuhe::EmbeddedAssets& assets() {
    static const xiuhe::EmbeddedAssets a(xiuhe::packed_assets());
    return a;
}

struct File {
    std::string label, key;
    double goal;  // serve time / raw decode time
};
const std::vector<File> kFiles{
    {"entry document", "/index.html", 1.25},
    {"page script", "/assets/index-DpdDadIm.js", 1.10},
    {"style sheet", "/assets/index-D2QgvBws.css", 0.0},  // no goal set
};

std::span<const std::uint8_t> stored(const std::string& key) {
    for (const auto& [k, s] : assets().entries())
        if (k == key) return s;
    return {};
}

void serve(benchmark::State& state, std::string key) {
    const std::string url = "sill://localhost" + key;
    for (auto _ : state) {
        auto r = shell::asset_protocol::handle(assets(), url, "https://xiuhe.ai");
        benchmark::DoNotOptimize(r.body.data());
    }
}

void raw_decode(benchmark::State& state, std::string key) {
    const auto s = stored(key);
    std::vector<std::uint8_t> out(assets().get(key)->size());
    for (auto _ : state) {
        std::size_t size = out.size();
        if (BrotliDecoderDecompress(s.size(), s.data(), &size, out.data()) != BROTLI_DECODER_RESULT_SUCCESS)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
}

// Keeps the median of each benchmark besides printing as usual.
class Capture : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> median_ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.aggregate_name == "median") median_ns[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::string report;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--report=", 9) == 0) report = argv[i] + 9;
        else args.push_back(argv[i]);
    }
    for (const auto& f : kFiles) {
        benchmark::RegisterBenchmark(("serve/" + f.label).c_str(), serve, f.key)
            ->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("raw_decode/" + f.label).c_str(), raw_decode, f.key)
            ->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
    }
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    Capture capture;
    benchmark::RunSpecifiedBenchmarks(&capture);
    benchmark::Shutdown();
    if (report.empty()) return 0;

    std::FILE* out = std::fopen(report.c_str(), "w");
    if (!out) return 1;
    std::fprintf(out,
                 "## Asset serving (asset_bench)\n\n"
                 "The asset protocol serving each console file (lookup, fresh decompression, sniffing, headers)\n"
                 "against a raw `BrotliDecoderDecompress` of the same stored stream into a ready buffer.\n"
                 "Median of 7 repetitions, wall time per request.\n\n"
                 "| file | stored bytes | bytes | raw decode (µs) | served (µs) | ratio | goal |\n"
                 "|---|---:|---:|---:|---:|---:|---|\n");
    for (const auto& f : kFiles) {
        const double serve_us = capture.median_ns["serve/" + f.label];
        const double raw_us = capture.median_ns["raw_decode/" + f.label];
        const double ratio = raw_us > 0 ? serve_us / raw_us : 0;
        std::string goal = "—";
        if (f.goal > 0) goal = "≤ " + std::to_string(f.goal).substr(0, 4) + "x: " + (ratio <= f.goal ? "met" : "MISSED");
        std::fprintf(out, "| %s `%s` | %zu | %zu | %.2f | %.2f | %.3fx | %s |\n", f.label.c_str(), f.key.c_str(),
                     stored(f.key).size(), assets().get(f.key)->size(), raw_us, serve_us, ratio, goal.c_str());
    }
    std::fprintf(out, "\n");
    std::fclose(out);
    return 0;
}
