// The interface identifiers that the extension uses, against their documented values. In the
// host build they come from the project's own declarations, in the Windows build from the SDK.
#include "platform/platform.h"

#include <gtest/gtest.h>

namespace {

struct IdCase
{
    const char* name;
    const GUID& actual;
    GUID documented;
};

TEST(InterfaceIds, MatchTheDocumentedValues)
{
    const IdCase cases[] = {
        {"IID_IUnknown",
         IID_IUnknown,
         {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}},
        {"IID_IClassFactory",
         IID_IClassFactory,
         {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}},
        {"IID_IShellItem",
         IID_IShellItem,
         {0x43826D1E, 0xE718, 0x42EE, {0xBC, 0x55, 0xA1, 0xE2, 0x61, 0xC3, 0x7B, 0xFE}}},
        {"IID_IShellItemArray",
         IID_IShellItemArray,
         {0xB63EA76D, 0x1F85, 0x456F, {0xA1, 0x9C, 0x48, 0x15, 0x9E, 0xFA, 0x85, 0x8B}}},
        {"IID_IExplorerCommand",
         IID_IExplorerCommand,
         {0xA08CE4D0, 0xFA25, 0x44AB, {0xB5, 0x7C, 0xC7, 0xB1, 0xC3, 0x23, 0xE0, 0xB9}}},
        {"IID_IEnumExplorerCommand",
         IID_IEnumExplorerCommand,
         {0xA88826F8, 0x186F, 0x4987, {0xAA, 0xDE, 0xEA, 0x0C, 0xEF, 0x8F, 0xBF, 0xE8}}},
        {"IID_IApplicationActivationManager",
         IID_IApplicationActivationManager,
         {0x2E941141, 0x7F97, 0x4756, {0xBA, 0x1D, 0x9D, 0xEC, 0xDE, 0x89, 0x4A, 0x3D}}},
        {"CLSID_ApplicationActivationManager",
         CLSID_ApplicationActivationManager,
         {0x45BA127D, 0x10A8, 0x46EA, {0x8A, 0xB7, 0x56, 0xEA, 0x90, 0x78, 0x94, 0x3C}}},
    };
    for (const IdCase& c : cases) {
        EXPECT_TRUE(IsEqualGUID(c.actual, c.documented)) << c.name;
    }
}

TEST(HresultFromWin32, MapsPositiveCodesAndPassesTheRest)
{
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), static_cast<HRESULT>(0x80070002));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), static_cast<HRESULT>(0x80070032));
    EXPECT_EQ(HRESULT_FROM_WIN32(APPMODEL_ERROR_NO_PACKAGE), static_cast<HRESULT>(0x80073D54));
    EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
    EXPECT_EQ(HRESULT_FROM_WIN32(static_cast<DWORD>(E_ACCESSDENIED)), E_ACCESSDENIED);
}

TEST(HResultFromLastError, IsAFailureEvenWhenTheLastErrorIsZero)
{
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(HResultFromLastError(), E_ACCESSDENIED);
    SetLastError(0);
    EXPECT_TRUE(FAILED(HResultFromLastError()));
}

} // namespace
