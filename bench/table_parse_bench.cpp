// Table parsing throughput: the real table parse against a plain find-and-split of the same text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "match/ConfigManager.h"
#include "match/MouldTemplate.h"
#include "platform/core/Log.h"

namespace {

// A mould table of `records` records in the shipped layout (five fields and an ignored line-break field).
std::string MouldText(int records) {
    std::string text;
    for (int i = 0; i < records; ++i) {
        if (i) text += "%-%";
        text += "mould_" + std::to_string(i) + "%^%kit" + std::to_string(i % 10) + "%^%" + std::to_string(i % 4) +
                "%^%2,5%^%robot,car,house%^%\n";
    }
    return text;
}

const std::string& Text() {
    static const std::string text = MouldText(20000);
    return text;
}

// The baseline: records and fields cut out with std::string::find into strings, nothing converted or keyed.
std::vector<std::vector<std::string>> PlainSplit(const std::string& text) {
    std::vector<std::vector<std::string>> out;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find("%-%", start);
        std::string record = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::vector<std::string> fields;
        std::size_t f = 0;
        while (true) {
            std::size_t g = record.find("%^%", f);
            fields.push_back(record.substr(f, g == std::string::npos ? std::string::npos : g - f));
            if (g == std::string::npos) break;
            f = g + 3;
        }
        out.push_back(std::move(fields));
        if (end == std::string::npos) break;
        start = end + 3;
    }
    return out;
}

void BM_PlainSplit(benchmark::State& state) {
    const std::string& text = Text();
    for (auto _ : state) benchmark::DoNotOptimize(PlainSplit(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainSplit)->Unit(benchmark::kMillisecond);

void BM_TableParse(benchmark::State& state) {
    const std::string& text = Text();
    ConfigManager::sInitialized = true;  // fed by hand: no resources involved
    for (auto _ : state) {
        MouldTemplate::SetSerializeCsv(text);
        benchmark::DoNotOptimize(MouldTemplate::Dic().Count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TableParse)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration so the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                perIteration[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perIteration;
};

}  // namespace

int main(int argc, char** argv) {
    eng::Log::SetConsoleEnabled(false);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto plain = reporter.perIteration.find("BM_PlainSplit");
    auto parse = reporter.perIteration.find("BM_TableParse");
    if (plain != reporter.perIteration.end() && parse != reporter.perIteration.end() && plain->second > 0)
        std::printf("table parse / plain split: %.2f (%d records, %zu bytes)\n", parse->second / plain->second, 20000,
                    Text().size());
    benchmark::Shutdown();
    return 0;
}
