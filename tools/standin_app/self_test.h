// The stand-in application's self-test, for a run inside the package's identity (the CI's
// Windows jobs start it through the activation manager, .github/scripts/):
//
//   "Zanfor PDF Tools.exe" --self-test REPORT_DIR FIXTURE_DIR
//
// It loads the DLL from the package's install folder (without identity: from its own folder),
// creates the root command through DllGetClassObject, writes fixture PDF files and a folder into
// FIXTURE_DIR and invokes, as Explorer would, Merge on two PDF files, Split on one and OCR on the
// folder. Each time the DLL is to start the application through the activation manager, which
// runs this program again as the receiver (main.cpp); its report, appended to the receiver's
// default report file, is held to the selection. For each invocation it checks that
//   - the activation route was taken: the DLL never called CreateProcessW (the self-test
//     counts the calls through the DLL's import table) and the receiver ran with the self-test's
//     own package identity;
//   - the receiver took every path exactly, in order, with the tool and the form;
//   - for a request file: it lay in the self-test's own shell-launch folder, and the receiver
//     deleted it.
// It writes one line per check to REPORT_DIR\self-test.txt and to standard output, ending with
// "result: passed" or "result: failed", and each receiver report beside it.
// Exit codes: 0 every check passed; 1 a check failed; 2 usage; 9 the summary was not written.
#pragma once

#include <string>

// True when the command line asks for the self-test.
bool IsSelfTestCommandLine(const wchar_t* commandLine);

// True for the self-test's trial of the activation manager: "--activation-probe" alone.
bool IsActivationProbeCommandLine(const wchar_t* commandLine);

int RunSelfTest(const wchar_t* commandLine);

// Where the receiver appends its reports when ZPT_STANDIN_APP_LOG is not set: standin-app.log
// in the temporary directory. Empty when the temporary directory is unknown.
std::wstring DefaultReportPath();
