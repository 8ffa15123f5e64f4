// Shell requests on disk: each in a new file with a unique name in the shell-launch folder under
// the user's temporary directory, written completely before it gets its final name.
#pragma once

#include "commands/tool_catalogue.h"
#include "platform/platform.h"
#include "selection/selection_classifier.h"

#include <string>

// The temporary directory followed by "ZanforPdfTools\shell-launch", created with its parents
// if missing. Fails with E_ACCESSDENIED when the path is not a plain directory (a file, or a
// reparse point such as a junction). `dir` holds the path before the folder is made.
HRESULT GetShellLaunchDirectory(std::wstring* dir);

// `dir` + "\shell-" + a fresh GUID without braces + ".json", and that followed by ".tmp". On
// failure neither out string is changed.
HRESULT MakeShellRequestFileNames(const std::wstring& dir, std::wstring* finalPath,
                                  std::wstring* tempPath);

// Creates `path`, which must not exist, with exactly `bytes`, flushed and closed. On failure no
// file made by the call remains and a file that was already there is untouched.
HRESULT WriteNewFile(const std::wstring& path, const std::string& bytes);

// Writes the request for a MultipleFiles or Folder selection and gives its final path. On
// failure `requestPath` is empty and no file made by the call remains.
HRESULT WriteShellRequest(const ToolDescriptor& tool, const ShellSelection& selection,
                          std::wstring* requestPath);
