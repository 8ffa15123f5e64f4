// The menu query and the request document on the simulated platform, with Google Benchmark.
// Each measurement stands beside its baseline in the same run; the table shows their ratio.
#include "workloads.h"

#include "commands/explorer_command.h"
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

// Keeps the median of each benchmark's repetitions, in seconds per iteration.
class MedianCollector : public benchmark::BenchmarkReporter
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
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                seconds[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
    }

    std::map<std::string, double> seconds;
    bool failed = false;
};

void Register(const std::string& name, auto&& function)
{
    benchmark::RegisterBenchmark(name.c_str(), function)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->MinTime(0.05)
        ->Unit(benchmark::kNanosecond);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);

    for (const std::size_t count : kSelectionSizes) {
        const std::string n = std::to_string(count);
        Register("menu/extension/" + n,
                 [count](benchmark::State& state) { MenuQuery(state, count); });
        Register("menu/baseline/" + n,
                 [count](benchmark::State& state) { MenuBaseline(state, count); });
    }

    const std::vector<bench::RequestCase> cases = bench::RequestCases();
    for (const bench::RequestCase& c : cases) {
        const std::string ours = bench::ExtensionDocument(c.selection);
        if (ours.empty() || !bench::SameDocument(ours, bench::PeerDocument(c.selection))) {
            std::fprintf(stderr, "%s: the peer writer makes another document\n", c.name.c_str());
            return 1;
        }
        const ShellSelection* selection = &c.selection;
        Register("request/extension/" + c.name, [selection](benchmark::State& state) {
            Document<bench::ExtensionDocument>(state, selection);
        });
        Register("request/peer/" + c.name, [selection](benchmark::State& state) {
            Document<bench::PeerDocument>(state, selection);
        });
        Register("request/floor/" + c.name, [selection](benchmark::State& state) {
            Document<bench::CopyOnlyDocument>(state, selection);
        });
    }

    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    sim::Reset();
    if (collector.failed) {
        return 1;
    }
    const auto& s = collector.seconds;
    auto time = [&s](const std::string& name) {
        const auto it = s.find(name);
        return it == s.end() ? 0.0 : it->second;
    };

    for (const std::size_t count : kSelectionSizes) {
        const std::string n = std::to_string(count);
        const double ours = time("menu/extension/" + n);
        const double floor = time("menu/baseline/" + n);
        if (ours == 0 || floor == 0) {
            continue;
        }
        char notes[128];
        std::snprintf(notes, sizeof notes, "per item: %.1f ns vs %.1f ns; own work %.1f ns",
                      ours * 1e9 / count, floor * 1e9 / count, (ours - floor) * 1e9 / count);
        bench::PrintRow({kBuild, "menu query: GetState vs platform calls only",
                         n + (count == 1 ? " file" : " files"), bench::FormatDuration(ours),
                         bench::FormatDuration(floor), ours / floor, notes});
    }
    for (const bench::RequestCase& c : cases) {
        const double ours = time("request/extension/" + c.name);
        const double peer = time("request/peer/" + c.name);
        const double floor = time("request/floor/" + c.name);
        if (ours == 0 || peer == 0 || floor == 0) {
            continue;
        }
        const double bytes = static_cast<double>(bench::ExtensionDocument(c.selection).size());
        const std::string size = bench::FormatBytes(bytes);
        bench::PrintRow({kBuild, "request document vs peer writer", c.name,
                         bench::FormatRate(bytes / ours), bench::FormatRate(bytes / peer),
                         ours / peer, size + "; ratio of times, target <= 1"});
        bench::PrintRow({kBuild, "request document vs copy-only floor", c.name,
                         bench::FormatRate(bytes / ours), bench::FormatRate(bytes / floor),
                         ours / floor, size + "; ratio of times, target <= 3"});
    }
    return 0;
}
