// The menu query and the request document on the simulated platform, with Google Benchmark.
// Each measurement stands beside its baseline in the same run; the table shows their ratio.
#include "workloads.h"

#include "commands/explorer_command.h"
#include "handoff/shell_request_document.h"
#include "platform/com_ptr.h"
#include "platform/sim/sim.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kSelectionSizes[] = {1, 100, 1000, 10000};
constexpr const char* kBuild = "host (simulated platform)";

// The simulation records every call; a long loop forgets the record now and then, untimed.
void ForgetCallsNowAndThen(benchmark::State& state)
{
    if (sim::Calls().size() > 1000000) {
        state.PauseTiming();
        sim::ForgetCalls();
        state.ResumeTiming();
    }
}

struct MenuFixture
{
    ComPtr<IShellItemArray> items;
    ComPtr<IExplorerCommand> root;

    explicit MenuFixture(std::size_t count)
    {
        sim::Reset();
        sim::AddDirectory(L"C:\\Scans");
        const std::vector<std::wstring> paths = bench::PdfFileNames(L"C:\\Scans", count);
        for (const std::wstring& path : paths) {
            sim::AddFile(path, "%PDF-1.7\n");
        }
        items = ComPtr<IShellItemArray>::Adopt(sim::MakeItemArray(paths));
        root = ComPtr<IExplorerCommand>::Adopt(NewExplorerCommand(nullptr));
    }
};

void MenuQuery(benchmark::State& state, std::size_t count)
{
    MenuFixture fixture(count);
    for (auto _ : state) {
        EXPCMDSTATE menuState = ECS_DISABLED;
        fixture.root->GetState(fixture.items.Get(), FALSE, &menuState);
        benchmark::DoNotOptimize(menuState);
        ForgetCallsNowAndThen(state);
    }
    if (EXPCMDSTATE menuState = ECS_DISABLED;
        fixture.root->GetState(fixture.items.Get(), FALSE, &menuState) != S_OK ||
        menuState != ECS_ENABLED) {
        state.SkipWithError("the selection does not enable the menu");
    }
}

void MenuBaseline(benchmark::State& state, std::size_t count)
{
    MenuFixture fixture(count);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::PlatformCallsOnly(fixture.items.Get()));
        ForgetCallsNowAndThen(state);
    }
}

template <std::string (*Make)(const ShellSelection&)>
void Document(benchmark::State& state, const ShellSelection* selection)
{
    sim::Reset();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string document = Make(*selection);
        bytes = document.size();
        benchmark::DoNotOptimize(document.data());
        ForgetCallsNowAndThen(state);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}

// The conversion step alone: the composed wide document to UTF-8, through the simulation's
// WideCharToMultiByte.
void Conversion(benchmark::State& state, const std::wstring* json)
{
    sim::Reset();
    for (auto _ : state) {
        std::string bytes;
        benchmark::DoNotOptimize(EncodeShellRequestUtf8(*json, bytes));
        benchmark::DoNotOptimize(bytes.data());
        ForgetCallsNowAndThen(state);
    }
}

// Keeps the time of every repetition of each benchmark, in seconds per iteration. The
// repetitions of all benchmarks run interleaved in a random order.
class RepetitionCollector : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                std::fprintf(stderr, "%s: %s\n", run.run_name.str().c_str(),
                             run.error_message.c_str());
                failed = true;
                continue;
            }
            if (run.run_type == Run::RT_Iteration) {
                seconds[run.run_name.function_name].push_back(
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit));
            }
        }
    }

    std::map<std::string, std::vector<double>> seconds;
    bool failed = false;
};

constexpr int kRepetitions = 9;

void Register(const std::string& name, auto&& function)
{
    benchmark::RegisterBenchmark(name.c_str(), function)
        ->Repetitions(kRepetitions)
        ->MinTime(0.03)
        ->Unit(benchmark::kNanosecond);
}

} // namespace

int main(int argc, char** argv)
{
    // Repetitions of different benchmarks alternate, in a random order, rather than run in one
    // block each: a measurement and its baseline then see the same machine.
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    int argumentCount = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&argumentCount, arguments.data());

    for (const std::size_t count : kSelectionSizes) {
        const std::string n = std::to_string(count);
        Register("menu/extension/" + n,
                 [count](benchmark::State& state) { MenuQuery(state, count); });
        Register("menu/baseline/" + n,
                 [count](benchmark::State& state) { MenuBaseline(state, count); });
    }

    const std::vector<bench::RequestCase> cases = bench::RequestCases();
    std::vector<ShellSelection> escaped;
    std::vector<std::wstring> documents;
    escaped.reserve(cases.size());
    documents.reserve(cases.size());
    for (const bench::RequestCase& c : cases) {
        const std::string ours = bench::ExtensionDocument(c.selection);
        if (ours.empty() || !bench::SameDocument(ours, bench::PeerDocument(c.selection))) {
            std::fprintf(stderr, "%s: the peer writer makes another document\n", c.name.c_str());
            return 1;
        }
        escaped.push_back(bench::EscapedSelection(c.selection));
        documents.push_back(BuildShellRequestJson(bench::MergeTool(), c.selection));
        if (bench::CopyOnlyDocument(escaped.back()) != ours) {
            std::fprintf(stderr, "%s: the copy-only floor makes other bytes\n", c.name.c_str());
            return 1;
        }
        const ShellSelection* selection = &c.selection;
        const ShellSelection* floorInput = &escaped.back();
        const std::wstring* json = &documents.back();
        Register("request/extension/" + c.name, [selection](benchmark::State& state) {
            Document<bench::ExtensionDocument>(state, selection);
        });
        Register("request/peer/" + c.name, [selection](benchmark::State& state) {
            Document<bench::PeerDocument>(state, selection);
        });
        Register("request/floor/" + c.name, [floorInput](benchmark::State& state) {
            Document<bench::CopyOnlyDocument>(state, floorInput);
        });
        Register("request/conversion/" + c.name,
                 [json](benchmark::State& state) { Conversion(state, json); });
    }

    RepetitionCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    sim::Reset();
    if (collector.failed) {
        return 1;
    }
    auto times = [&collector](const std::string& name) -> const std::vector<double>& {
        static const std::vector<double> none;
        const auto it = collector.seconds.find(name);
        return it == collector.seconds.end() ? none : it->second;
    };
    auto row = [](const std::string& comparison, const std::string& caseName,
                  const std::vector<double>& ours, const std::vector<double>& base,
                  const std::string& notes) {
        const bench::Spread ratio = bench::Compare(ours, base);
        bench::PrintRow({kBuild, comparison, caseName, bench::FormatDuration(bench::Median(ours)),
                         bench::FormatDuration(bench::Median(base)), ratio.ratio,
                         bench::FormatSpread(ratio, "repetitions"), notes});
    };

    for (const std::size_t count : kSelectionSizes) {
        const std::string n = std::to_string(count);
        const std::vector<double>& ours = times("menu/extension/" + n);
        const std::vector<double>& floor = times("menu/baseline/" + n);
        if (ours.empty() || floor.empty()) {
            continue;
        }
        const double perFloor = bench::Median(floor) * 1e9 / count;
        const double perOwn = (bench::Compare(ours, floor).ratio - 1) * perFloor;
        char notes[128];
        std::snprintf(notes, sizeof notes, "per item: platform calls %.1f ns; own work %.1f ns",
                      perFloor, perOwn);
        row("menu query: GetState vs platform calls only", n + (count == 1 ? " file" : " files"),
            ours, floor, notes);
    }
    for (const bench::RequestCase& c : cases) {
        const std::vector<double>& ours = times("request/extension/" + c.name);
        const std::vector<double>& peer = times("request/peer/" + c.name);
        const std::vector<double>& floor = times("request/floor/" + c.name);
        const std::vector<double>& conversion = times("request/conversion/" + c.name);
        if (ours.empty() || peer.empty() || floor.empty() || conversion.empty()) {
            continue;
        }
        const double bytes = static_cast<double>(bench::ExtensionDocument(c.selection).size());
        const std::string size = bench::FormatBytes(bytes);
        char share[160];
        std::snprintf(share, sizeof share,
                      "; the simulation's WideCharToMultiByte alone %s, %.0f%% of the "
                      "extension's time; not judged",
                      bench::FormatDuration(bench::Median(conversion)).c_str(),
                      100 * bench::Median(conversion) / bench::Median(ours));
        row("request document vs peer writer, timing the simulation's conversion", c.name, ours,
            peer, size + " from both" + share);
        row("request document vs copy-only floor, timing the simulation's conversion", c.name, ours,
            floor, "the same " + size + " from both" + share);
    }
    return 0;
}
