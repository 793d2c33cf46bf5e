// Serving each console file through the asset protocol against a raw BrotliDecoderDecompress of the
// same stored stream, measured in the same run. `--report=FILE` writes the markdown section of
// build/bench/report.md.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "console_files.hpp"
#include "shell/asset_protocol.hpp"
#include "shell/local_origin.hpp"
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
    {"entry document", std::string(xiuhe::console_files::entry_key), 1.25},
    {"page script", std::string(xiuhe::console_files::script_key), 1.10},
    {"style sheet", std::string(xiuhe::console_files::style_key), 0.0},  // no goal set
};

std::span<const std::uint8_t> stored(const std::string& key) {
    for (const auto& [k, s] : assets().entries())
        if (k == key) return s;
    return {};
}

void serve(benchmark::State& state, std::string key) {
    const std::string url = std::string(shell::local_origin::kOrigin) + key;
    for (auto _ : state) {
        auto r = shell::asset_protocol::handle(assets(), url, "https://xiuhe.ai");
        benchmark::DoNotOptimize(r.body.data());
    }
}

void provider_get(benchmark::State& state, std::string key) {
    for (auto _ : state) {
        auto body = assets().get(key);
        benchmark::DoNotOptimize(body->data());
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

// Keeps the fastest repetition of each benchmark besides printing as usual.
class Capture : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> min_time;  // in the benchmarks' unit (µs)
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.aggregate_name == "min") min_time[run.run_name.function_name] = run.GetAdjustedCPUTime();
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
    // The fastest of many short repetitions: on a shared machine it is the figure least touched by
    // other work, and it is taken the same way on both sides.
    const auto fastest = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    for (const auto& f : kFiles)
        for (const auto& [name, fn] : {std::pair{"serve/", &serve}, std::pair{"get/", &provider_get}, std::pair{"raw_decode/", &raw_decode}})
            benchmark::RegisterBenchmark((name + f.label).c_str(), fn, f.key)
                ->Repetitions(21)
                ->MinTime(0.05)
                ->ComputeStatistics("min", fastest)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMicrosecond);
    // Repetitions of all benchmarks interleave, so a change in machine load hits both sides alike.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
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
                 "The asset protocol serving each console file (request path, lookup, fresh decompression into a\n"
                 "growing buffer, UTF-8 check, sniffing, headers) against a raw `BrotliDecoderDecompress` of the same\n"
                 "stored stream into a ready buffer; \"provider get\" is the lookup and decompression alone.\n"
                 "CPU time per request (the work is single-threaded, so time spent waiting for a core on a loaded\n"
                 "machine is left out), fastest of 21 interleaved repetitions.\n\n"
                 "| file | stored bytes | bytes | raw decode (µs) | provider get (µs) | served (µs) | served / raw | goal |\n"
                 "|---|---:|---:|---:|---:|---:|---:|---|\n");
    for (const auto& f : kFiles) {
        const double serve_us = capture.min_time["serve/" + f.label];
        const double raw_us = capture.min_time["raw_decode/" + f.label];
        const double get_us = capture.min_time["get/" + f.label];
        const double ratio = raw_us > 0 ? serve_us / raw_us : 0;
        std::string goal = "—";
        if (f.goal > 0) goal = "≤ " + std::to_string(f.goal).substr(0, 4) + "x: " + (ratio <= f.goal ? "met" : "MISSED");
        std::fprintf(out, "| %s `%s` | %zu | %zu | %.2f | %.2f | %.2f | %.3fx | %s |\n", f.label.c_str(),
                     f.key.c_str(), stored(f.key).size(), assets().get(f.key)->size(), raw_us, get_us, serve_us, ratio,
                     goal.c_str());
    }
    std::fprintf(out, "\n");
    std::fclose(out);
    return 0;
}
