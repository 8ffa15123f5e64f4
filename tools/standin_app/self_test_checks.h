// What the stand-in application's self-test (self_test.h) holds the receiver's report to. Text
// only, no Windows calls, so that the checks themselves are tested in every build.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace self_test {

// One report of the stand-in application (main.cpp), its facts in UTF-8.
struct ReceiverReport
{
    std::string package; // the receiver's package family name; empty without identity
    std::string program; // the receiver's own executable
    std::string form;    // "file", "shell-request" or "none"
    std::string request; // the request file, for the request form
    std::string tool;
    std::string kind; // "Files" or "Folder", for the request form
    std::vector<std::string> paths;
    std::string requestFile; // "deleted" or "not deleted", for the request form
    std::string result;      // "taken" or "refused: WHY"
    std::string exitCode;
};

// Reads the first complete report in `text`: from the title line to its "exit code:" line.
// False when there is none yet, or when it breaks off or numbers its paths out of order.
bool ParseReceiverReport(const std::string& text, ReceiverReport& report);

// What one invocation must hand the application.
struct Expectation
{
    std::string form; // "file" or "shell-request"
    std::string tool;
    std::string kind; // empty for the file form
    std::vector<std::string> paths;
};

struct Check
{
    bool passed = false;
    std::string detail;
    bool skipped = false; // not decided here: the session cannot give what the check needs
};

// The two folders that follow "--self-test" wherever it stands among the arguments: a launcher
// may split a program path that holds blanks into several arguments before it. Nothing when
// "--self-test" is missing or fewer than two arguments follow it.
struct SelfTestFolders
{
    std::wstring report;
    std::wstring fixtures;
};
std::optional<SelfTestFolders> FindSelfTestFolders(const std::vector<std::wstring>& arguments);

// What decides whether this session can activate a packaged application: the answer of one
// activation (`hresult`, negative when it was refused) and the session it was asked in.
struct ActivationSession
{
    std::int32_t hresult = 0;
    std::uint32_t sessionId = 0;
    bool explorerInSession = false;
    bool elevated = false;
};

// The activation manager's refusals of an elevated caller: 0x80270251 elevated activation not
// supported, 0x80270252 UAC disabled, 0x80270253 the full administrator (the built-in account).
bool IsElevationRefusal(std::int32_t hresult);

// Empty when the session can activate, or when a refusal is not explained by the session (then
// the activation checks stay and fail); otherwise why it cannot, with the evidence, for the
// checks that it makes skipped: refused, and there is no Explorer in the session, the caller is
// elevated, or the refusal is one of the elevation refusals.
std::string ActivationUnavailable(const ActivationSession& session);

// The session's facts, one line: "session 1, Explorer in it: yes, elevated: no, activation: 0x...".
std::string DescribeActivationSession(const ActivationSession& session);

// A skipped check with its reason.
Check Skipped(std::string detail);

// The activation route was taken: the DLL started no process itself (`directStarts` counts its
// calls of CreateProcessW, when `watched`), and the application ran with the self-test's own
// package identity, `package`. Skipped, with `unavailable` as the reason, when the session
// cannot activate a packaged application (ActivationUnavailable) and the DLL fell back to a
// direct start; an activation that happened all the same is still held to the rules.
Check CheckActivationRoute(bool watched, unsigned directStarts, const std::string& package,
                           const ReceiverReport& report, const std::string& unavailable = {});

// The application that took it is `expectedProgram`, the executable beside the DLL (compared
// without regard to the case of ASCII letters).
Check CheckApplication(const std::string& expectedProgram, const ReceiverReport& report);

// The application took exactly what was expected: form, tool, kind and every path, in order.
Check CheckReceived(const Expectation& expected, const ReceiverReport& report);

// The request file lay directly in `shellLaunchFolder` (the invoking process's own, compared
// without regard to the case of ASCII letters), the application says it deleted it, and it is
// gone (`requestExists` is false).
Check CheckRequestDeleted(const std::string& shellLaunchFolder, const ReceiverReport& report,
                          bool requestExists);

// "NAME: PASS - DETAIL", "NAME: FAIL - DETAIL" or "NAME: SKIPPED - DETAIL".
std::string CheckLine(const std::string& name, const Check& check);

// "0x" and the eight hexadecimal digits of an HRESULT.
std::string HexCode(std::int32_t hresult);

// A run's lines, as written to its summary file, and how many checks failed or were skipped.
struct Summary
{
    std::string text;
    unsigned checks = 0;
    unsigned failed = 0;
    unsigned skipped = 0;
};

// Adds the line to the summary and prints it at once, so that a run that hangs shows how far
// it came.
void Note(Summary& summary, const std::string& line);

// Counts the check and notes its line.
void Record(Summary& summary, const std::string& name, const Check& check);

} // namespace self_test
