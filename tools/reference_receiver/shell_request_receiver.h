// SPDX-License-Identifier: MIT
// How the desktop application takes what the Explorer extension hands it: the two command-line
// forms, and the shell request file behind the second one. Self-contained (Windows API, the C++
// standard library and nlohmann-json), so that an application can copy this pair of files.
//
// Any program can start the application with any arguments, so nothing here trusts them. The
// argument is only compared as text with the current user's shell-launch folder; what is opened
// is that folder, from GetTempPathW alone, and the file's name relative to the folder's handle,
// never following a link. Only a file opened that way, and judged by its handle, is deleted.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace reference_receiver {

// The largest request document the extension writes, in bytes of UTF-8.
constexpr std::size_t kMaxShellRequestBytes = 8388608;
// The most paths one request holds.
constexpr std::size_t kMaxShellRequestPaths = 10000;

enum class LaunchForm
{
    None,         // neither form: the application was started some other way
    File,         // --tool KEY --file PATH
    ShellRequest, // --shell-request PATH
};

// The command line split by the Windows rules and matched against the two forms.
struct LaunchCommand
{
    LaunchForm form = LaunchForm::None;
    std::wstring toolKey; // the file form only
    std::wstring path;    // the PDF file, or the request file
};

// What came of one launch. The values are the receiver's exit codes.
enum class ReceiveStatus : int
{
    Taken = 0,
    NotALaunch = 2,         // neither form, or a tool key the extension never sends
    RequestPathRefused = 3, // not "shell-<GUID>.json" directly in the shell-launch folder
    RequestUnreadable = 4,  // missing, unreadable, or not a plain file in a plain folder
    RequestTooLarge = 5,    // more than kMaxShellRequestBytes
    RequestNotJson = 6,     // not a JSON document in UTF-8
    RequestInvalid = 7,     // JSON, but not a request of version 1
    FileRefused = 8,        // the file form's path is not an existing file on disk
    // 9 is the program's own: its report could not be written.
    RequestNotDeleted = 10,        // read, but it cannot be deleted, so it could be sent again
    ShellLaunchFolderRefused = 11, // the folder is a link, a share or not on a local drive
};

// The request document once checked.
struct ShellRequest
{
    std::wstring toolKey;            // merge, compress or ocr
    std::wstring itemKind;           // Files or Folder
    std::vector<std::wstring> paths; // in Explorer's order
};

struct ReceivedLaunch
{
    LaunchForm form = LaunchForm::None;
    ReceiveStatus status = ReceiveStatus::NotALaunch;
    std::wstring message;            // why it was refused; empty when taken
    std::wstring toolKey;            // what to do
    std::wstring itemKind;           // "Files" or "Folder" for a request, empty for the file form
    std::vector<std::wstring> paths; // what to do it with
    std::wstring requestPath;        // the request file as given on the command line
    bool requestDeleted = false;     // the request file was opened, read and deleted
};

// Splits the command line with CommandLineToArgvW and tells the two forms apart. Anything else,
// extra arguments included, is LaunchForm::None.
LaunchCommand ParseLaunchCommandLine(const wchar_t* commandLine);

// The current user's shell-launch folder, where the extension writes requests: the temporary
// directory as GetTempPathW reports it, then "ZanforPdfTools\shell-launch". Empty on failure.
std::wstring GetShellLaunchFolder();

// True when `name` is "shell-", a GUID of 8-4-4-4-12 hexadecimal digits and ".json".
bool IsRequestFileName(const std::wstring& name);

// True when `requestPath`, made absolute with GetFullPathNameW, names a request file directly in
// `shellLaunchFolder`: no share or device prefix (\\ or //), no control character, a file name
// that passes IsRequestFileName, and a parent equal, without regard to case, to the folder's
// full, long or short spelling. Only the folder's spellings are looked up; the argument is text.
bool IsRequestPathAllowed(const std::wstring& requestPath, const std::wstring& shellLaunchFolder);

// The attributes that make a read-only file deletable: read-only cleared, and
// FILE_ATTRIBUTE_NORMAL when nothing else is left (off NTFS a file may carry read-only alone),
// since zero attributes in FileBasicInfo leave them as they are.
DWORD WritableAttributes(DWORD attributes);

// Opens `shellLaunchFolder` (its parent following links, the folder itself not) and refuses it
// unless it is a plain folder on a local drive whose final path is its parent's plus its own
// name. Opens `name` relative to that handle without following a link and refuses it unless it
// is a plain file with one name whose final path is the folder's plus `name`. Reads at most
// `limit` bytes and deletes the file through the handle it read from, also when it is too large
// or unreadable; `deleted` tells whether it is gone, and RequestNotDeleted when it is not.
ReceiveStatus ReadShellRequest(const std::wstring& shellLaunchFolder, const std::wstring& name,
                               std::size_t limit, std::string& bytes, bool& deleted,
                               std::wstring& message);

// Parses exactly the bytes, as a stream of events that nothing is built from but the request,
// and holds them to the request's rules: no 0x00 byte, a JSON object nested no deeper than the
// Paths array, of exactly the members Version (1), ToolKey (merge, compress or ocr), ItemKind
// (Files or Folder) and Paths (non-empty strings without a control character: 2 to
// kMaxShellRequestPaths for Files, exactly one for Folder), none of them twice. The details of
// form that the extension always keeps (member order, no whitespace, no byte-order mark) are not
// required.
ReceiveStatus ValidateShellRequest(const std::string& bytes, ShellRequest& request,
                                   std::wstring& message);

// All of the above for one start of the application.
ReceivedLaunch ReceiveLaunch(const wchar_t* commandLine);

} // namespace reference_receiver
