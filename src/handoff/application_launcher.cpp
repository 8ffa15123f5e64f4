#include "handoff/application_launcher.h"

#include "handoff/application_locator.h"
#include "handoff/launch_arguments.h"
#include "platform/com_ptr.h"
#include "platform/unique_handle.h"

HRESULT ActivatePackagedApplication(const std::wstring& arguments)
{
    const std::wstring familyName = GetCurrentPackageFamilyNameString();
    if (familyName.empty()) {
        return HRESULT_FROM_WIN32(APPMODEL_ERROR_NO_PACKAGE);
    }
    std::wstring appUserModelId = familyName;
    appUserModelId += L'!';
    appUserModelId += kApplicationId;

    ComPtr<IApplicationActivationManager> manager;
    const HRESULT created =
        CoCreateInstance(CLSID_ApplicationActivationManager, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IApplicationActivationManager, manager.PutVoid());
    if (FAILED(created)) {
        return created;
    }
    DWORD processId = 0;
    return manager->ActivateApplication(appUserModelId.c_str(), arguments.c_str(), AO_NONE,
                                        &processId);
}

HRESULT StartApplicationProcess(const std::wstring& arguments)
{
    const std::wstring executablePath = GetApplicationExecutablePath();
    // CreateProcessW may write into the command line, so it gets a buffer of its own.
    std::wstring commandLine = QuoteCommandLineArgument(executablePath);
    commandLine += L' ';
    commandLine += arguments;

    STARTUPINFOW startupInfo{};
    startupInfo.cb = sizeof(startupInfo);
    PROCESS_INFORMATION processInformation{};
    if (!CreateProcessW(executablePath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startupInfo, &processInformation)) {
        return HResultFromLastError();
    }
    UniqueHandle process(processInformation.hProcess);
    UniqueHandle thread(processInformation.hThread);
    thread.Reset();
    process.Reset();
    return S_OK;
}
