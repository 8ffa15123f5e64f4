#include "handoff/tool_handoff.h"

#include "handoff/application_launcher.h"
#include "handoff/launch_arguments.h"
#include "handoff/shell_request_store.h"

namespace {

// Deletes a written request file unless a started application is going to read it, also when
// the hand-off ends in an exception.
class UnclaimedRequestFile
{
public:
    explicit UnclaimedRequestFile(const std::wstring& path) : m_path(path) {}
    UnclaimedRequestFile(const UnclaimedRequestFile&) = delete;
    UnclaimedRequestFile& operator=(const UnclaimedRequestFile&) = delete;
    ~UnclaimedRequestFile()
    {
        if (!m_claimed) {
            DeleteFileW(m_path.c_str());
        }
    }
    void Claim() { m_claimed = true; }

private:
    const std::wstring& m_path;
    bool m_claimed = false;
};

// Package activation first; the direct start decides when activation fails.
HRESULT StartApplication(const std::wstring& arguments)
{
    const HRESULT activated = ActivatePackagedApplication(arguments);
    if (SUCCEEDED(activated)) {
        return activated;
    }
    return StartApplicationProcess(arguments);
}

} // namespace

HRESULT LaunchTool(const ToolDescriptor& tool, const ShellSelection& selection)
{
    if (selection.kind == SelectionKind::SingleFile && selection.paths.size() == 1) {
        return StartApplication(BuildFileArguments(tool.key, selection.paths.front()));
    }

    std::wstring requestPath;
    const HRESULT written = WriteShellRequest(tool, selection, &requestPath);
    if (FAILED(written)) {
        return written;
    }
    UnclaimedRequestFile requestFile(requestPath);
    const HRESULT started = StartApplication(BuildShellRequestArguments(requestPath));
    if (SUCCEEDED(started)) {
        requestFile.Claim();
    }
    return started;
}
