#include "module/module_state.h"

#include "support/hresult_format.h"

#include <gtest/gtest.h>

namespace {

TEST(DllCanUnloadNow, AnswersByBothCounters)
{
    ASSERT_EQ(g_objectCount.load(), 0);
    ASSERT_EQ(g_lockCount.load(), 0);
    EXPECT_HR(S_OK, DllCanUnloadNow());

    ObjectCreated();
    EXPECT_HR(S_FALSE, DllCanUnloadNow());
    ++g_lockCount;
    ObjectDestroyed();
    EXPECT_HR(S_FALSE, DllCanUnloadNow());
    --g_lockCount;
    EXPECT_HR(S_OK, DllCanUnloadNow());

    // An unlock without a lock keeps the module loaded until the balance is back at zero.
    --g_lockCount;
    EXPECT_HR(S_FALSE, DllCanUnloadNow());
    ++g_lockCount;
    EXPECT_HR(S_OK, DllCanUnloadNow());
}

TEST(DllMain, ReturnsTrueForEveryReasonAndKeepsTheHandleOnAttach)
{
    const HINSTANCE saved = g_moduleHandle;
#ifdef _WIN32
    const HINSTANCE handle = GetModuleHandleW(nullptr);
#else
    const HINSTANCE handle = reinterpret_cast<HINSTANCE>(0x10000);
#endif
    EXPECT_TRUE(DllMain(handle, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(g_moduleHandle, handle);
    for (const DWORD reason : {DWORD{DLL_THREAD_ATTACH}, DWORD{DLL_THREAD_DETACH},
                               DWORD{DLL_PROCESS_DETACH}, DWORD{99}}) {
        EXPECT_TRUE(DllMain(nullptr, reason, nullptr)) << reason;
    }
    EXPECT_EQ(g_moduleHandle, handle) << "only process attach stores the handle";
    g_moduleHandle = saved;
}

TEST(ReferenceCounting, CountsAtomicallyAndReturnsTheNewCount)
{
    std::atomic<ULONG> refCount{1};
    EXPECT_EQ(AddReference(refCount), 2u);
    EXPECT_EQ(ReleaseReference(refCount), 1u);
    EXPECT_EQ(ReleaseReference(refCount), 0u);
}

} // namespace
