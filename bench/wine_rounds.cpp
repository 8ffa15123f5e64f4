/*
 * Runs one benchmark case as interleaved rounds and turns the kept times into comparison rows.
 * Entries are registered first, and the index returned for each is the handle that later calls
 * take; Run then works through their steps and appends one time per entry for each kept round.
 * Ratios pair those times by position, so all entries have to be registered before Run. The A/A
 * ratios are read while the rounds go on, to decide when they may stop, and CaseTable reads the
 * same times afterwards.
 */
#include "wine_rounds.h"

#include "platform/platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace bench {

// The frequency is read once, at the first call, since it stays fixed while the system runs.
double Now()
{
    static const double frequency = [] {
        LARGE_INTEGER value{};
        QueryPerformanceFrequency(&value);
        return static_cast<double>(value.QuadPart);
    }();
    LARGE_INTEGER value{};
    QueryPerformanceCounter(&value);
    return static_cast<double>(value.QuadPart) / frequency;
}

TimedRun Timed(std::function<void()> work)
{
    return [work = std::move(work)] {
        const double start = Now();
        work();
        return Now() - start;
    };
}

// The clock is read only twice, so its cost is spread over the batch; the loop and the call
// through std::function stay in the average. `times` is the divisor and has to be at least 1.
TimedRun TimedBatch(std::function<void()> work, int times)
{
    return [work = std::move(work), times] {
        const double start = Now();
        for (int i = 0; i < times; ++i) {
            work();
        }
        return (Now() - start) / times;
    };
}

int Rounds::Measure(std::string name, TimedRun run)
{
    return MeasureSteps(std::move(name), 1, [run = std::move(run)](int) { return run(); });
}

int Rounds::Baseline(std::string name, TimedRun run)
{
    return BaselineSteps(std::move(name), 1, [run = std::move(run)](int) { return run(); });
}

int Rounds::MeasureSteps(std::string name, int steps, TimedStep step)
{
    m_entries.push_back({std::move(name), steps, std::move(step), -1, {}});
    return static_cast<int>(m_entries.size()) - 1;
}

// Both entries get the same work: the first takes copies, so that the second can take the
// originals. Only the first's index is returned; the second run is reached through Twin.
int Rounds::BaselineSteps(std::string name, int steps, TimedStep step)
{
    const int index = MeasureSteps(name, steps, step);
    m_entries.push_back({std::move(name), steps, std::move(step), index, {}});
    return index;
}

// Gives -1 for an index without a second run, such as a plain measurement's. AntiA uses the result
// as an index, so it has to be given a baseline.
int Rounds::Twin(int baseline) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].twinOf == baseline) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Without baselines nothing can fail and the answer is true. A ratio of 1.02 passes the tolerance
// of 0.03; one of 1.04 fails whatever its error.
bool Rounds::Within(double standardError) const
{
    for (const Entry& entry : m_entries) {
        if (entry.twinOf < 0) {
            continue;
        }
        const Spread aa = AntiA(entry.twinOf);
        if (std::fabs(aa.ratio - 1) > kAaTolerance || aa.StandardError() > standardError) {
            return false;
        }
    }
    return true;
}

void Rounds::RunRound(int round, bool keep)
{
    const std::size_t count = m_entries.size();
    int steps = 0;
    // With no entries `steps` stays 0, so the remainder by `count` below is never taken.
    for (const Entry& entry : m_entries) {
        steps = std::max(steps, entry.steps);
    }
    std::vector<double> seconds(count, 0.0);
    std::vector<int> next(count, 0); // each entry's next step
    for (int step = 0; step < steps; ++step) {
        // Every entry takes every place in turn, and every other round runs them backwards,
        // so that none gains from its place or from the entry before it.
        const std::size_t shift = static_cast<std::size_t>(round / 2 + step) % count;
        // With three entries of one step, rounds 0 to 3 run them as 0 1 2, 2 1 0, 1 2 0 and 0 2 1.
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t place = round % 2 == 0 ? k : count - 1 - k;
            const std::size_t index = (place + shift) % count;
            Entry& entry = m_entries[index];
            // An entry of fewer steps spreads them evenly over the round's.
            if (next[index] < entry.steps && next[index] * steps / entry.steps == step) {
                // In a round of nine steps, an entry of three runs at steps 0, 3 and 6, and an
                // entry of two at 0 and 4.
                seconds[index] += entry.step(next[index]++);
            }
        }
    }
    // A kept round adds one time to every entry, so position i means the same round in all the
    // series.
    if (keep) {
        for (std::size_t i = 0; i < count; ++i) {
            m_entries[i].seconds.push_back(seconds[i]);
        }
    }
}

bool Rounds::Run(const RoundLimits& limits)
{
    RunRound(0, false); // warms up
    const double start = Now();
    for (m_rounds = 0; m_rounds < limits.maxRounds; ++m_rounds) {
        // Both early exits wait for minRounds. The time is looked at between rounds only, so a
        // long round can run past maxSeconds.
        if (m_rounds >= limits.minRounds &&
            (Within(kAaStandardError) || Now() - start >= limits.maxSeconds)) {
            break;
        }
        RunRound(m_rounds, true);
    }
    m_seconds = Now() - start;
    // With so large an error allowed, the tolerance alone decides: a case that ran out of time is
    // still kept if its A/A ratios lie near 1.
    return Within(1e9);
}

double Rounds::MedianSeconds(int index) const
{
    return Median(m_entries[index].seconds);
}

Spread Rounds::Ratio(int measurement, int baseline) const
{
    return Compare(m_entries[measurement].seconds, m_entries[baseline].seconds);
}

Spread Rounds::AntiA(int baseline) const
{
    return Ratio(Twin(baseline), baseline);
}

std::string Rounds::Report() const
{
    char text[96];
    std::snprintf(text, sizeof text, "after %d rounds (%.0f s), A/A ratios:", m_rounds, m_seconds);
    std::string report = text;
    for (const Entry& entry : m_entries) {
        if (entry.twinOf >= 0) {
            const Spread aa = AntiA(entry.twinOf);
            std::snprintf(text, sizeof text, " %.3f +- %.3f", aa.ratio, aa.StandardError());
            report += text + (" (" + entry.name + ")");
        }
    }
    return report;
}

CaseTable::CaseTable(const Rounds& rounds, std::string build, std::string caseName,
                     std::string (*format)(double))
    : m_rounds(rounds), m_build(std::move(build)), m_case(std::move(caseName)), m_format(format)
{}

// Reads the times at once, so Run has to come first. The ratio is the median of per-round ratios
// and need not equal the quotient of the two medians beside it.
void CaseTable::Compare(const std::string& comparison, int measurement, int baseline,
                        const std::string& notes, double target)
{
    const Spread ratio = m_rounds.Ratio(measurement, baseline);
    std::string text = notes;
    if (target > 0) {
        text += (text.empty() ? "" : "; ") +
                Verdict(ratio.ratio, target, m_rounds.AntiA(baseline).FromOne());
    }
    m_rows.push_back({m_build, comparison, m_case, m_format(m_rounds.MedianSeconds(measurement)),
                      m_format(m_rounds.MedianSeconds(baseline)), ratio.ratio,
                      FormatSpread(ratio, "rounds"), text});
    // Comparisons may share a baseline; noting it once gives it a single A/A row.
    if (std::find(m_baselines.begin(), m_baselines.end(), baseline) == m_baselines.end()) {
        m_baselines.push_back(baseline);
    }
}

void CaseTable::Print() const
{
    for (const Row& row : m_rows) {
        PrintRow(row);
    }
    for (const int baseline : m_baselines) {
        const Spread aa = m_rounds.AntiA(baseline);
        // Extension: the second run's median; Baseline: the first's.
        PrintRow({m_build, "A/A", m_case, m_format(m_rounds.MedianSeconds(m_rounds.Twin(baseline))),
                  m_format(m_rounds.MedianSeconds(baseline)), aa.ratio, FormatSpread(aa, "rounds"),
                  m_rounds.Name(baseline) + ", timed against itself"});
    }
}

} // namespace bench
