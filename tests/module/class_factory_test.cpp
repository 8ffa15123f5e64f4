#include "commands/tool_catalogue.h"
#include "module/module_state.h"
#include "platform/com_ptr.h"
#include "support/hresult_format.h"

#include <gtest/gtest.h>

namespace {

class ClassFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override { m_objectsBefore = g_objectCount.load(); }
    void TearDown() override
    {
        EXPECT_EQ(g_objectCount.load(), m_objectsBefore);
        EXPECT_HR(S_OK, DllCanUnloadNow());
    }

    static ComPtr<IClassFactory> Factory()
    {
        ComPtr<IClassFactory> factory;
        EXPECT_HR(S_OK,
                  DllGetClassObject(CLSID_PdfToolsCommand, IID_IClassFactory, factory.PutVoid()));
        return factory;
    }

private:
    LONG m_objectsBefore = 0;
};

TEST_F(ClassFactoryTest, ServesOnlyItsClassAndInterfaces)
{
    EXPECT_HR(E_POINTER, DllGetClassObject(CLSID_PdfToolsCommand, IID_IClassFactory, nullptr));
    void* out = reinterpret_cast<void*>(1);
    EXPECT_HR(CLASS_E_CLASSNOTAVAILABLE,
              DllGetClassObject(kTools[0].canonicalName, IID_IClassFactory, &out));
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void*>(1);
    EXPECT_HR(E_NOINTERFACE, DllGetClassObject(CLSID_PdfToolsCommand, IID_IExplorerCommand, &out));
    EXPECT_EQ(out, nullptr);

    ComPtr<IUnknown> unknown;
    EXPECT_HR(S_OK, DllGetClassObject(CLSID_PdfToolsCommand, IID_IUnknown, unknown.PutVoid()));
    EXPECT_EQ(unknown->AddRef(), 2u) << "the caller holds the only reference";
    unknown->Release();
}

TEST_F(ClassFactoryTest, EachCallGivesANewFactory)
{
    const LONG before = g_objectCount.load();
    const auto first = Factory();
    const auto second = Factory();
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(g_objectCount.load(), before + 2);
}

TEST_F(ClassFactoryTest, CreatesRootCommands)
{
    const auto factory = Factory();
    ComPtr<IExplorerCommand> root;
    ASSERT_HR(S_OK, factory->CreateInstance(nullptr, IID_IExplorerCommand, root.PutVoid()));
    GUID name{};
    ASSERT_HR(S_OK, root->GetCanonicalName(&name));
    EXPECT_TRUE(IsEqualGUID(name, CLSID_PdfToolsCommand));
    EXPCMDFLAGS flags = 0;
    root->GetFlags(&flags);
    EXPECT_EQ(flags, EXPCMDFLAGS{ECF_HASSUBCOMMANDS});
    EXPECT_EQ(root->AddRef(), 2u);
    root->Release();

    ComPtr<IExplorerCommand> another;
    ASSERT_HR(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, another.PutVoid()));
    EXPECT_NE(another.Get(), root.Get());
}

TEST_F(ClassFactoryTest, RefusesWhatItCannotCreate)
{
    const auto factory = Factory();
    const LONG before = g_objectCount.load();
    EXPECT_HR(E_POINTER, factory->CreateInstance(nullptr, IID_IExplorerCommand, nullptr));
    void* out = reinterpret_cast<void*>(1);
    EXPECT_HR(CLASS_E_NOAGGREGATION,
              factory->CreateInstance(factory.Get(), IID_IExplorerCommand, &out));
    EXPECT_EQ(out, nullptr);
    for (const IID* iid : {&IID_IEnumExplorerCommand, &IID_IClassFactory, &IID_IShellItem}) {
        out = reinterpret_cast<void*>(1);
        EXPECT_HR(E_NOINTERFACE, factory->CreateInstance(nullptr, *iid, &out));
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(g_objectCount.load(), before);

    out = reinterpret_cast<void*>(1);
    EXPECT_HR(E_NOINTERFACE, factory->QueryInterface(IID_IExplorerCommand, &out));
    EXPECT_EQ(out, nullptr);
}

TEST_F(ClassFactoryTest, LockServerKeepsTheModuleLoaded)
{
    {
        const auto factory = Factory();
        EXPECT_HR(S_OK, factory->LockServer(TRUE));
    }
    EXPECT_HR(S_FALSE, DllCanUnloadNow());
    {
        const auto factory = Factory();
        EXPECT_HR(S_OK, factory->LockServer(FALSE));
    }
    EXPECT_HR(S_OK, DllCanUnloadNow());

    // An unlock without a lock keeps the module loaded until a lock brings the balance back.
    {
        const auto factory = Factory();
        EXPECT_HR(S_OK, factory->LockServer(FALSE));
    }
    EXPECT_HR(S_FALSE, DllCanUnloadNow());
    {
        const auto factory = Factory();
        EXPECT_HR(S_OK, factory->LockServer(TRUE));
    }
}

} // namespace
