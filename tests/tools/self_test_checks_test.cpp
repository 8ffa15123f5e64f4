// The stand-in application's self-test reads the receiver's reports and decides from them
// whether the activation route was taken, the paths arrived exactly and the request is gone:
// each check must fail for the fault it is there to see.
#include "self_test_checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using self_test::Check;
using self_test::Expectation;
using self_test::ReceiverReport;

const std::string kFolder = "C:\\Users\\Ann\\AppData\\Local\\Temp\\ZanforPdfTools\\shell-launch";
const std::string kRequest = kFolder + "\\shell-0F8FAD5B-D9CB-469F-A165-70867728950E.json";
const std::string kPackage = "ZanforPdfTools.ShellExtension.Development_8wekyb3d8bbwe";
const std::string kFirst = "D:\\Fixtures\\b & c [2].pdf";
const std::string kSecond = "D:\\Fixtures\\Ann\xc3\xa9\x65 r\xc3\xa9sum\xc3\xa9, part 1.pdf";

const std::string kRequestReport =
    "Zanfor PDF Tools (reference receiver)\n"
    "command line: \"C:\\App\\Zanfor PDF Tools.exe\" --shell-request "
    "\"" +
    kRequest +
    "\"\n"
    "package: " +
    kPackage +
    "\n"
    "form: shell-request\n"
    "request: " +
    kRequest +
    "\n"
    "tool: merge\n"
    "kind: Files\n"
    "path[0]: " +
    kFirst +
    "\n"
    "path[1]: " +
    kSecond +
    "\n"
    "request file: deleted\n"
    "result: taken\n"
    "exit code: 0\n"
    "\n";

ReceiverReport Parsed(const std::string& text)
{
    ReceiverReport report;
    EXPECT_TRUE(self_test::ParseReceiverReport(text, report)) << text;
    return report;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(SelfTestChecks, ReadsEveryFactOfAReport)
{
    // After the end of another report, as in a report file that several starts appended to.
    const ReceiverReport report = Parsed("exit code: 3\n\n" + kRequestReport);
    EXPECT_EQ(report.package, kPackage);
    EXPECT_EQ(report.form, "shell-request");
    EXPECT_EQ(report.request, kRequest);
    EXPECT_EQ(report.tool, "merge");
    EXPECT_EQ(report.kind, "Files");
    EXPECT_EQ(report.paths, (std::vector<std::string>{kFirst, kSecond}));
    EXPECT_EQ(report.requestFile, "deleted");
    EXPECT_EQ(report.result, "taken");
    EXPECT_EQ(report.exitCode, "0");
}

TEST(SelfTestChecks, ReadsOnlyACompleteReport)
{
    const std::size_t exitLine = kRequestReport.find("exit code: 0\n");
    const std::size_t lastPath = kRequestReport.find("path[1]");
    struct Case
    {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"nothing yet", ""},
        {"up to the exit code", kRequestReport.substr(0, exitLine)},
        {"the exit code line still being written", kRequestReport.substr(0, exitLine + 11)},
        {"a report that breaks off",
         kRequestReport.substr(0, lastPath) + "\n" + kRequestReport.substr(exitLine)},
        {"paths out of order", Replaced(kRequestReport, "path[1]", "path[2]")},
        {"the title inside a line", "x" + kRequestReport},
    };
    for (const Case& c : cases) {
        ReceiverReport report;
        EXPECT_FALSE(self_test::ParseReceiverReport(c.text, report)) << c.name;
    }
    const ReceiverReport report =
        Parsed(Replaced(kRequestReport, "tool: merge\n", "tool: merge\nlater fact: 1\n"));
    EXPECT_EQ(report.paths.size(), 2u) << "a fact the checks do not know is passed over";
}

TEST(SelfTestChecks, ActivationRouteFailsForADirectStartOrAnotherIdentity)
{
    const ReceiverReport packaged = Parsed(kRequestReport);
    const ReceiverReport unpackaged =
        Parsed(Replaced(kRequestReport, "package: " + kPackage + "\n", ""));
    struct Case
    {
        const char* name;
        bool watched;
        unsigned directStarts;
        std::string package;
        const ReceiverReport& report;
        bool passed;
        const char* detail;
    };
    const Case cases[] = {
        {"activated", true, 0, kPackage, packaged, true, "no direct start"},
        {"started directly", true, 1, kPackage, packaged, false, "CreateProcessW called 1 time)"},
        {"started directly twice", true, 2, kPackage, packaged, false, "called 2 times"},
        {"not watched", false, 0, kPackage, packaged, false, "cannot tell"},
        {"a self-test without identity", true, 0, "", unpackaged, false,
         "self-test has no package identity"},
        {"a receiver without identity", true, 0, kPackage, unpackaged, false,
         "ran without package identity"},
        {"a receiver of another package", true, 0, kPackage + "x", packaged, false,
         "expected 'ZanforPdfTools.ShellExtension.Development_8wekyb3d8bbwex'"},
    };
    for (const Case& c : cases) {
        const Check check =
            self_test::CheckActivationRoute(c.watched, c.directStarts, c.package, c.report);
        EXPECT_EQ(check.passed, c.passed) << c.name << ": " << check.detail;
        EXPECT_NE(check.detail.find(c.detail), std::string::npos) << c.name << ": " << check.detail;
    }
}

TEST(SelfTestChecks, ReceivedFailsForAnythingButTheSelectionExactly)
{
    const Expectation merge{"shell-request", "merge", "Files", {kFirst, kSecond}};
    struct Case
    {
        const char* name;
        std::string report;
        bool passed;
        const char* detail;
    };
    const Case cases[] = {
        {"exactly", kRequestReport, true, "2 paths exactly"},
        {"the file form", Replaced(kRequestReport, "form: shell-request", "form: file"), false,
         "form 'file'"},
        {"refused", Replaced(kRequestReport, "result: taken", "result: refused: too large"), false,
         "did not take it: refused: too large"},
        {"another tool", Replaced(kRequestReport, "tool: merge", "tool: compress"), false,
         "tool 'compress'"},
        {"another kind", Replaced(kRequestReport, "kind: Files", "kind: Folder"), false,
         "kind 'Folder'"},
        {"a letter changed", Replaced(kRequestReport, "Ann\xc3\xa9", "Ann\x65\xcc\x81"), false,
         "path[1] is"},
        {"a blank added", Replaced(kRequestReport, "[2].pdf", "[2].pdf "), false, "path[0] is"},
        {"in another order",
         Replaced(Replaced(kRequestReport, "path[0]: " + kFirst, "path[0]: " + kSecond),
                  "path[1]: " + kSecond, "path[1]: " + kFirst),
         false, "path[0] is"},
        {"a path missing", Replaced(kRequestReport, "path[1]: " + kSecond + "\n", ""), false,
         "1 paths, expected 2"},
        {"a path too many",
         Replaced(kRequestReport, "request file:", "path[2]: D:\\extra.pdf\nrequest file:"), false,
         "3 paths, expected 2"},
    };
    for (const Case& c : cases) {
        const Check check = self_test::CheckReceived(merge, Parsed(c.report));
        EXPECT_EQ(check.passed, c.passed) << c.name << ": " << check.detail;
        EXPECT_NE(check.detail.find(c.detail), std::string::npos) << c.name << ": " << check.detail;
    }
}

TEST(SelfTestChecks, RequestDeletedFailsUnlessTheReceiverRemovedItFromTheFolder)
{
    const std::string name = "\\shell-0F8FAD5B-D9CB-469F-A165-70867728950E.json";
    struct Case
    {
        const char* name;
        std::string folder;
        std::string report;
        bool exists;
        bool passed;
        std::string detail;
    };
    const Case cases[] = {
        {"deleted", kFolder, kRequestReport, false, true, "deleted " + kRequest},
        {"the folder in other letter case",
         "c:\\users\\ann\\appdata\\local\\temp\\zanforpdftools\\SHELL-LAUNCH", kRequestReport,
         false, true, "deleted"},
        {"still there", kFolder, kRequestReport, true, false, "still there"},
        {"not deleted", kFolder,
         Replaced(kRequestReport, "request file: deleted", "request file: not deleted"), false,
         false, "was 'not deleted'"},
        {"in a subfolder", kFolder,
         Replaced(kRequestReport, "request: " + kRequest, "request: " + kFolder + "\\sub" + name),
         false, false, "is not directly in"},
        {"in another folder", kFolder + "-other", kRequestReport, false, false,
         "is not directly in"},
        {"no request", kFolder, Replaced(kRequestReport, "request: " + kRequest + "\n", ""), false,
         false, "the request '' is not directly in"},
    };
    for (const Case& c : cases) {
        const Check check = self_test::CheckRequestDeleted(c.folder, Parsed(c.report), c.exists);
        EXPECT_EQ(check.passed, c.passed) << c.name << ": " << check.detail;
        EXPECT_NE(check.detail.find(c.detail), std::string::npos) << c.name << ": " << check.detail;
    }
}

TEST(SelfTestChecks, EachCheckIsOneLineWithItsVerdict)
{
    EXPECT_EQ(self_test::CheckLine("merge.received", {true, "exactly"}),
              "merge.received: PASS - exactly");
    EXPECT_EQ(self_test::CheckLine("identity", {false, "none"}), "identity: FAIL - none");
    EXPECT_EQ(self_test::CheckLine("merge.activation-route", self_test::Skipped("no Explorer")),
              "merge.activation-route: SKIPPED - no Explorer");
}

TEST(SelfTestChecks, TheFoldersAreTheTwoArgumentsAfterTheOption)
{
    using Arguments = std::vector<std::wstring>;
    struct Case
    {
        const char* name;
        Arguments arguments;
        bool found;
    };
    const Case cases[] = {
        {"as quoted", {L"C:\\A B\\Zanfor PDF Tools.exe", L"--self-test", L"R", L"F"}, true},
        {"the program split at its blanks",
         {L"C:\\A", L"B\\Zanfor", L"PDF", L"Tools.exe", L"--self-test", L"R", L"F"},
         true},
        {"without a program name", {L"--self-test", L"R", L"F"}, true},
        {"more after them", {L"x.exe", L"--self-test", L"R", L"F", L"extra"}, true},
        {"one folder only", {L"x.exe", L"--self-test", L"R"}, false},
        {"no folder", {L"x.exe", L"--self-test"}, false},
        {"no option", {L"x.exe", L"R", L"F"}, false},
        {"the option's name in a path",
         {L"x.exe", L"--file", L"C:\\--self-test", L"R", L"F"},
         false},
    };
    for (const Case& c : cases) {
        const auto folders = self_test::FindSelfTestFolders(c.arguments);
        ASSERT_EQ(folders.has_value(), c.found) << c.name;
        if (folders) {
            EXPECT_EQ(folders->report, L"R") << c.name;
            EXPECT_EQ(folders->fixtures, L"F") << c.name;
        }
    }
}

TEST(SelfTestChecks, ActivationIsUnavailableOnlyForARefusalThatTheSessionExplains)
{
    constexpr std::int32_t kRefusedElevated = static_cast<std::int32_t>(0x80270251u);
    constexpr std::int32_t kUacDisabled = static_cast<std::int32_t>(0x80270252u);
    constexpr std::int32_t kFullAdministrator = static_cast<std::int32_t>(0x80270253u);
    constexpr std::int32_t kNotRegistered = static_cast<std::int32_t>(0x80270254u);
    constexpr std::int32_t kAccessDenied = static_cast<std::int32_t>(0x80070005u);
    struct Case
    {
        const char* name;
        self_test::ActivationSession session;
        const char* reason; // empty: activation counts as available
    };
    const Case cases[] = {
        {"activated", {0, 1, true, false}, ""},
        {"activated without Explorer, elevated", {1, 0, false, true}, ""},
        {"refused for another reason", {kNotRegistered, 1, true, false}, ""},
        {"access denied in an ordinary session", {kAccessDenied, 1, true, false}, ""},
        {"no Explorer in the session",
         {kAccessDenied, 2, false, false},
         "no Explorer runs in the session (session 2, Explorer in it: no, elevated: no, "
         "activation: 0x80070005)"},
        {"elevated", {kAccessDenied, 1, true, true}, "refuses the elevated caller"},
        {"elevated activation refused",
         {kRefusedElevated, 1, true, false},
         "refuses an elevated caller"},
        {"UAC disabled", {kUacDisabled, 1, true, false}, "activation: 0x80270252"},
        {"the full administrator", {kFullAdministrator, 1, true, true}, "activation: 0x80270253"},
    };
    for (const Case& c : cases) {
        const std::string reason = self_test::ActivationUnavailable(c.session);
        if (*c.reason == '\0') {
            EXPECT_EQ(reason, "") << c.name;
        } else {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
            EXPECT_EQ(reason.find("this session cannot activate"), 0u) << c.name << ": " << reason;
        }
    }
    EXPECT_FALSE(self_test::IsElevationRefusal(static_cast<std::int32_t>(0x80270250u)));
    EXPECT_FALSE(self_test::IsElevationRefusal(kNotRegistered));
}

TEST(SelfTestChecks, AnUnavailableActivationSkipsOnlyTheDirectStart)
{
    const ReceiverReport packaged = Parsed(kRequestReport);
    const std::string why = "this session cannot activate a packaged application: no Explorer";
    const Check direct = self_test::CheckActivationRoute(true, 1, kPackage, packaged, why);
    EXPECT_TRUE(direct.skipped) << direct.detail;
    EXPECT_NE(direct.detail.find(why + "; the DLL started the application directly"),
              std::string::npos)
        << direct.detail;
    // What the session cannot explain still fails, and an activation is still judged.
    EXPECT_FALSE(self_test::CheckActivationRoute(false, 1, kPackage, packaged, why).skipped);
    const Check activated = self_test::CheckActivationRoute(true, 0, kPackage, packaged, why);
    EXPECT_TRUE(activated.passed && !activated.skipped) << activated.detail;
    const Check otherPackage =
        self_test::CheckActivationRoute(true, 0, kPackage + "x", packaged, why);
    EXPECT_TRUE(!otherPackage.passed && !otherPackage.skipped) << otherPackage.detail;
}

TEST(SelfTestChecks, TheApplicationIsTheExecutableBesideTheDll)
{
    const std::string program = "C:\\App\\Zanfor PDF Tools.exe";
    const std::string withProgram =
        Replaced(kRequestReport, "form: ", "program: " + program + "\nform: ");
    struct Case
    {
        const char* name;
        std::string report;
        std::string expected;
        bool passed;
        const char* detail;
    };
    const Case cases[] = {
        {"the same", withProgram, program, true, "beside the DLL"},
        {"in other letter case", withProgram, "c:\\app\\zanfor pdf tools.exe", true, "beside"},
        {"another copy", withProgram, "C:\\Other\\Zanfor PDF Tools.exe", false,
         "expected 'C:\\Other\\Zanfor PDF Tools.exe'"},
        {"not said", kRequestReport, program, false, "does not say"},
    };
    for (const Case& c : cases) {
        const Check check = self_test::CheckApplication(c.expected, Parsed(c.report));
        EXPECT_EQ(check.passed, c.passed) << c.name << ": " << check.detail;
        EXPECT_NE(check.detail.find(c.detail), std::string::npos) << c.name << ": " << check.detail;
    }
}

} // namespace
