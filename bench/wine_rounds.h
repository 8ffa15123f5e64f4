// The Wine harness's schedule: the runs of one case, measurements and baselines, repeated in
// warmed rounds whose order changes from round to round. Every baseline runs twice in each
// round, so that it can be timed against itself (A/A) in the very same schedule. A workload may
// come in steps (the nine state queries of a menu opening, say): then the entries alternate
// step by step within the round, so that a change in the machine's speed during a long round
// falls on all of them alike, and each entry's time is the sum of its steps.
//
// Comparisons are made round by round: the ratio of a case is the median of its per-round
// ratios. The rounds go on until every A/A ratio lies within kAaTolerance of 1 and its standard
// error is at most kAaStandardError (so that a lucky early value does not end them), or until
// the case's time is up; a case whose A/A ratios are then not within the tolerance is left out.
#pragma once

#include "workloads.h"

#include <functional>
#include <string>
#include <vector>

namespace bench {

// Seconds from QueryPerformanceCounter.
double Now();

// One run of a workload: it times its own part, leaving out its setup and clean-up, and gives
// the seconds.
using TimedRun = std::function<double()>;
TimedRun Timed(std::function<void()> work);
// The work done `times` times in a row, timed as a whole: the seconds of one, on average. For
// work too short for the counter's resolution.
TimedRun TimedBatch(std::function<void()> work, int times);
// One step of a workload in steps: it is given the step's number and times its part.
using TimedStep = std::function<double(int step)>;

// How far from 1 an A/A ratio may lie for its case to be printed.
inline constexpr double kAaTolerance = 0.03;
// The standard error of every A/A ratio at which the rounds may end early.
inline constexpr double kAaStandardError = kAaTolerance / 1.5;

struct RoundLimits
{
    int minRounds = 15;
    double maxSeconds = 5; // the rounds go on, while an A/A ratio is unsettled, up to this long
    int maxRounds = 2001;
};

class Rounds
{
public:
    // A measurement: `name` says what it is in the notes of the table.
    int Measure(std::string name, TimedRun run);
    // A baseline, scheduled twice in every round.
    int Baseline(std::string name, TimedRun run);
    // The same in `steps` steps, run in order within each round; when the round has more
    // steps (another entry's), they are spread evenly over it.
    int MeasureSteps(std::string name, int steps, TimedStep step);
    int BaselineSteps(std::string name, int steps, TimedStep step);

    // One warm-up round, then the timed rounds. True when every A/A ratio lies within the
    // tolerance; otherwise the case should be left out (Report says why).
    bool Run(const RoundLimits& limits);

    double MedianSeconds(int index) const;
    // A measurement (or a baseline) against a baseline, by their ratios round by round.
    Spread Ratio(int measurement, int baseline) const;
    // The baseline's second run against its first, round by round.
    Spread AntiA(int baseline) const;
    // The second run of a baseline.
    int Twin(int baseline) const;
    const std::string& Name(int index) const { return m_entries[index].name; }
    // The A/A ratios, for a case that is left out.
    std::string Report() const;

private:
    struct Entry
    {
        std::string name;
        int steps = 1;
        TimedStep step;
        int twinOf = -1; // for the second run of a baseline: the index of the first
        std::vector<double> seconds;
    };
    // One round: every step of every entry, the entries in the order that `round` gives.
    void RunRound(int round, bool keep);
    // Whether every A/A ratio lies within the tolerance, with at most this standard error.
    bool Within(double standardError) const;

    std::vector<Entry> m_entries;
    int m_rounds = 0;
    double m_seconds = 0;
};

// The rows of one case, printed together: its comparisons, then one A/A row for every baseline
// that they use.
class CaseTable
{
public:
    CaseTable(const Rounds& rounds, std::string build, std::string caseName,
              std::string (*format)(double) = FormatDuration);
    // A comparison row; `target` > 0 adds the verdict against that limit on the ratio, judged
    // with the A/A spread of the same baseline.
    void Compare(const std::string& comparison, int measurement, int baseline,
                 const std::string& notes, double target = 0);
    void Print() const;

private:
    const Rounds& m_rounds;
    std::string m_build;
    std::string m_case;
    std::string (*m_format)(double);
    std::vector<Row> m_rows;
    std::vector<int> m_baselines;
};

} // namespace bench
