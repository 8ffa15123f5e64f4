// The reference receiver as a program: "Zanfor PDF Tools.exe" for demos and tests, never
// shipped. It takes a launch as the application should (shell_request_receiver.h) and reports
// it, one fact per line, appended as UTF-8 to the file named by ZPT_STANDIN_APP_LOG, or else to
// standin-app.log in the temporary directory: the extension starts it without a console.
//
//   package: FAMILY                its package family name, when it runs with package identity
//   program: PATH                  its own executable
//   form: file | shell-request | none
//   request: PATH                  the request file given, for the request form
//   tool: KEY                      when taken
//   kind: Files | Folder           when taken, for the request form
//   path[N]: PATH                  when taken, each path in order
//   request file: deleted | not deleted
//   result: taken | refused: WHY
//   exit code: N                   last line of each report
//
// Exit codes: 0 taken; 2 not a launch command line or an unknown tool key; 3 a request path
// outside the shell-launch folder or not named shell-<GUID>.json (the file is left alone);
// 4 a request file that is missing, unreadable or not a plain file; 5 a request over 8388608
// bytes; 6 a request that is not JSON; 7 a request that breaks the rules (5 to 7 delete it);
// 8 a --file path that is not an existing file on disk; 9 the report could not be written (or
// memory ran out); 10 a request read but not deleted; 11 a shell-launch folder that is a link, a
// share or not on a local drive (the request is left alone).
//
// Control characters (C0, DEL, C1, and the Unicode line and paragraph separators) are written as
// <U+XXXX>, so that no path can add a line of its own to the report.
//
// With --self-test REPORT_DIR FIXTURE_DIR it drives the DLL instead (self_test.h); with
// --activation-probe, the self-test's trial of the activation manager, it exits at once with 0.
#include "file_access.h"
#include "package_identity.h"
#include "self_test.h"
#include "shell_request_receiver.h"
#include "utf8_conversion.h"

#include <string>

namespace {

using namespace reference_receiver;

constexpr int kReportNotWritten = 9;

bool BreaksALine(wchar_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

std::wstring Escaped(const std::wstring& text)
{
    std::wstring escaped;
    for (wchar_t c : text) {
        if (!BreaksALine(c)) {
            escaped.push_back(c);
            continue;
        }
        escaped += L"<U+";
        for (int shift = 12; shift >= 0; shift -= 4) {
            escaped.push_back(L"0123456789ABCDEF"[(c >> shift) & 0xF]);
        }
        escaped.push_back(L'>');
    }
    return escaped;
}

// As UTF-8, escaped for one line of the report.
std::string ReportText(const std::wstring& raw)
{
    return Utf8(Escaped(raw));
}

const char* FormName(LaunchForm form)
{
    switch (form) {
    case LaunchForm::File:
        return "file";
    case LaunchForm::ShellRequest:
        return "shell-request";
    case LaunchForm::None:
        break;
    }
    return "none";
}

std::string Report(const wchar_t* commandLine, const ReceivedLaunch& launch)
{
    std::string report = "Zanfor PDF Tools (reference receiver)\n";
    report += "command line: " + ReportText(commandLine) + "\n";
    if (const std::wstring package = CurrentPackageFamilyName(); !package.empty()) {
        report += "package: " + ReportText(package) + "\n";
    }
    report += "program: " + ReportText(ProgramPath()) + "\n";
    report += std::string("form: ") + FormName(launch.form) + "\n";
    if (launch.form == LaunchForm::ShellRequest) {
        report += "request: " + ReportText(launch.requestPath) + "\n";
    }
    if (launch.status == ReceiveStatus::Taken) {
        report += "tool: " + ReportText(launch.toolKey) + "\n";
        if (!launch.itemKind.empty()) {
            report += "kind: " + ReportText(launch.itemKind) + "\n";
        }
        for (std::size_t i = 0; i < launch.paths.size(); ++i) {
            report += "path[" + std::to_string(i) + "]: " + ReportText(launch.paths[i]) + "\n";
        }
    }
    if (launch.form == LaunchForm::ShellRequest) {
        report += launch.requestDeleted ? "request file: deleted\n" : "request file: not deleted\n";
    }
    report += launch.status == ReceiveStatus::Taken
                  ? std::string("result: taken\n")
                  : "result: refused: " + ReportText(launch.message) + "\n";
    report += "exit code: " + std::to_string(static_cast<int>(launch.status)) + "\n\n";
    return report;
}

std::wstring ReportPath()
{
    std::wstring path(32768, L'\0');
    DWORD length = GetEnvironmentVariableW(L"ZPT_STANDIN_APP_LOG", path.data(),
                                           static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) {
        return DefaultReportPath();
    }
    path.resize(length);
    return path;
}

// Appends in one write, with write sharing: receivers started by several clicks at once each
// add their whole report.
bool AppendReport(const std::string& report)
{
    return WriteToFile(ReportPath(), report, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       OPEN_ALWAYS);
}

} // namespace

int main()
{
    try {
        const wchar_t* commandLine = GetCommandLineW();
        if (IsSelfTestCommandLine(commandLine)) {
            return RunSelfTest(commandLine);
        }
        if (IsActivationProbeCommandLine(commandLine)) {
            return 0;
        }
        const ReceivedLaunch launch = ReceiveLaunch(commandLine);
        if (!AppendReport(Report(commandLine, launch))) {
            return kReportNotWritten;
        }
        return static_cast<int>(launch.status);
    } catch (...) {
        return kReportNotWritten;
    }
}
