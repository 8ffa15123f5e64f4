#include "self_test_checks.h"

#include <cstddef>
#include <cstdio>
#include <utility>

namespace self_test {

namespace {

const char kTitle[] = "Zanfor PDF Tools (reference receiver)";

struct Fact
{
    const char* name;
    std::string ReceiverReport::*value;
};

const Fact kFacts[] = {
    {"package", &ReceiverReport::package}, {"program", &ReceiverReport::program},
    {"form", &ReceiverReport::form},       {"request file", &ReceiverReport::requestFile},
    {"request", &ReceiverReport::request}, {"tool", &ReceiverReport::tool},
    {"kind", &ReceiverReport::kind},       {"result", &ReceiverReport::result},
};

bool TakeFact(const std::string& line, const char* name, std::string& value)
{
    const std::string prefix = std::string(name) + ": ";
    if (line.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    value = line.substr(prefix.size());
    return true;
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

Check Passed(std::string detail)
{
    return {true, std::move(detail)};
}

Check Failed(std::string detail)
{
    return {false, std::move(detail)};
}

} // namespace

Check Skipped(std::string detail)
{
    return {false, std::move(detail), true};
}

std::optional<SelfTestFolders> FindSelfTestFolders(const std::vector<std::wstring>& arguments)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == L"--self-test") {
            if (arguments.size() - i < 3) {
                return std::nullopt;
            }
            return SelfTestFolders{arguments[i + 1], arguments[i + 2]};
        }
    }
    return std::nullopt;
}

bool IsElevationRefusal(std::int32_t hresult)
{
    constexpr std::uint32_t kRefusals[] = {0x80270251u, 0x80270252u, 0x80270253u};
    for (const std::uint32_t refusal : kRefusals) {
        if (static_cast<std::uint32_t>(hresult) == refusal) {
            return true;
        }
    }
    return false;
}

std::string DescribeActivationSession(const ActivationSession& session)
{
    return "session " + std::to_string(session.sessionId) +
           ", Explorer in it: " + (session.explorerInSession ? "yes" : "no") +
           ", elevated: " + (session.elevated ? "yes" : "no") +
           ", activation: " + HexCode(session.hresult);
}

std::string ActivationUnavailable(const ActivationSession& session)
{
    if (session.hresult >= 0) {
        return {};
    }
    std::string reason;
    if (IsElevationRefusal(session.hresult)) {
        reason = "the activation manager refuses an elevated caller";
    } else if (!session.explorerInSession) {
        reason = "no Explorer runs in the session";
    } else if (session.elevated) {
        reason = "the activation manager refuses the elevated caller";
    } else {
        return {};
    }
    return "this session cannot activate a packaged application: " + reason + " (" +
           DescribeActivationSession(session) + ")";
}

bool ParseReceiverReport(const std::string& text, ReceiverReport& report)
{
    std::size_t start = text.find(std::string(kTitle) + "\n");
    if (start == std::string::npos || (start > 0 && text[start - 1] != '\n')) {
        return false;
    }
    report = ReceiverReport{};
    std::size_t position = start + sizeof kTitle;
    while (position < text.size()) {
        const std::size_t end = text.find('\n', position);
        if (end == std::string::npos) {
            return false; // the line is still being written
        }
        const std::string line = text.substr(position, end - position);
        position = end + 1;
        if (TakeFact(line, "exit code", report.exitCode)) {
            return true;
        }
        if (line.compare(0, 5, "path[") == 0) {
            // Each path under the next index.
            const std::string prefix = "path[" + std::to_string(report.paths.size()) + "]: ";
            if (line.compare(0, prefix.size(), prefix) != 0) {
                return false;
            }
            report.paths.push_back(line.substr(prefix.size()));
        } else if (line.empty()) {
            return false; // a report ends with its exit code
        } else {
            // Facts that the checks do not use are passed over.
            for (const Fact& fact : kFacts) {
                if (TakeFact(line, fact.name, report.*fact.value)) {
                    break;
                }
            }
        }
    }
    return false;
}

Check CheckActivationRoute(bool watched, unsigned directStarts, const std::string& package,
                           const ReceiverReport& report, const std::string& unavailable)
{
    if (!watched) {
        return Failed("cannot tell: the DLL's calls of CreateProcessW could not be watched");
    }
    if (directStarts > 0 && !unavailable.empty()) {
        return Skipped(unavailable + "; the DLL started the application directly");
    }
    if (directStarts > 0) {
        return Failed("the DLL started the application directly (CreateProcessW called " +
                      std::to_string(directStarts) + " time" + (directStarts == 1 ? "" : "s") +
                      ")");
    }
    if (package.empty()) {
        return Failed("the self-test has no package identity to compare with");
    }
    if (report.package != package) {
        return Failed(report.package.empty()
                          ? "the application ran without package identity"
                          : "the application ran as package " + Quoted(report.package) +
                                ", expected " + Quoted(package));
    }
    return Passed("no direct start; the application ran as package " + package);
}

Check CheckApplication(const std::string& expectedProgram, const ReceiverReport& report)
{
    if (report.program.empty()) {
        return Failed("the application does not say which executable it is");
    }
    if (!SameIgnoringAsciiCase(report.program, expectedProgram)) {
        return Failed("the application is " + Quoted(report.program) + ", expected " +
                      Quoted(expectedProgram) + " beside the DLL");
    }
    return Passed("the application is " + report.program + ", beside the DLL");
}

Check CheckReceived(const Expectation& expected, const ReceiverReport& report)
{
    if (report.form != expected.form) {
        return Failed("form " + Quoted(report.form) + ", expected " + Quoted(expected.form));
    }
    if (report.result != "taken") {
        return Failed("the application did not take it: " + report.result);
    }
    if (report.tool != expected.tool) {
        return Failed("tool " + Quoted(report.tool) + ", expected " + Quoted(expected.tool));
    }
    if (report.kind != expected.kind) {
        return Failed("kind " + Quoted(report.kind) + ", expected " + Quoted(expected.kind));
    }
    for (std::size_t i = 0; i < expected.paths.size() && i < report.paths.size(); ++i) {
        if (report.paths[i] != expected.paths[i]) {
            return Failed("path[" + std::to_string(i) + "] is " + Quoted(report.paths[i]) +
                          ", expected " + Quoted(expected.paths[i]));
        }
    }
    if (report.paths.size() != expected.paths.size()) {
        return Failed(std::to_string(report.paths.size()) + " paths, expected " +
                      std::to_string(expected.paths.size()));
    }
    return Passed(expected.form + ", " + expected.tool +
                  (expected.kind.empty() ? "" : ", " + expected.kind) + ", " +
                  std::to_string(expected.paths.size()) + " path" +
                  (expected.paths.size() == 1 ? "" : "s") + " exactly");
}

Check CheckRequestDeleted(const std::string& shellLaunchFolder, const ReceiverReport& report,
                          bool requestExists)
{
    const std::size_t separator = report.request.find_last_of('\\');
    if (report.request.empty() || separator == std::string::npos ||
        !SameIgnoringAsciiCase(report.request.substr(0, separator), shellLaunchFolder)) {
        return Failed("the request " + Quoted(report.request) + " is not directly in " +
                      Quoted(shellLaunchFolder));
    }
    if (report.requestFile != "deleted") {
        return Failed("the application says the request file was " + Quoted(report.requestFile));
    }
    if (requestExists) {
        return Failed("the application says it deleted " + Quoted(report.request) +
                      ", but it is still there");
    }
    return Passed("the application deleted " + report.request);
}

std::string CheckLine(const std::string& name, const Check& check)
{
    const char* verdict = check.skipped ? ": SKIPPED - " : check.passed ? ": PASS - " : ": FAIL - ";
    return name + verdict + check.detail;
}

std::string HexCode(std::int32_t hresult)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX",
                  static_cast<unsigned long>(static_cast<std::uint32_t>(hresult)));
    return text;
}

void Note(Summary& summary, const std::string& line)
{
    summary.text += line + "\n";
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void Record(Summary& summary, const std::string& name, const Check& check)
{
    ++summary.checks;
    if (check.skipped) {
        ++summary.skipped;
    } else if (!check.passed) {
        ++summary.failed;
    }
    Note(summary, CheckLine(name, check));
}

} // namespace self_test
