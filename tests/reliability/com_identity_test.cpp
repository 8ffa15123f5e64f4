// What every COM class of the module answers to QueryInterface, whichever interface pointer it
// is asked through: a null out-pointer, an interface it lacks, and the identity rule. Both
// builds.
#include "commands/explorer_command.h"
#include "module/module_state.h"
#include "platform/com_ptr.h"
#include "support/hresult_format.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace reliability {
namespace {

struct ComClass
{
    const char* name;
    // A new object of the class, as the interface it implements.
    std::function<ComPtr<IUnknown>()> create;
    const IID* own;
};

ComPtr<IUnknown> AsUnknown(IUnknown* object)
{
    return ComPtr<IUnknown>::Adopt(object);
}

std::vector<ComClass> Classes()
{
    return {
        {"ExplorerCommand", [] { return AsUnknown(NewExplorerCommand(&kTools[1])); },
         &IID_IExplorerCommand},
        {"EnumExplorerCommand",
         [] {
             auto root = ComPtr<IExplorerCommand>::Adopt(NewExplorerCommand(nullptr));
             IEnumExplorerCommand* enumerator = nullptr;
             root->EnumSubCommands(&enumerator);
             return AsUnknown(enumerator);
         },
         &IID_IEnumExplorerCommand},
        {"ClassFactory",
         [] {
             IClassFactory* factory = nullptr;
             DllGetClassObject(CLSID_PdfToolsCommand, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory));
             return AsUnknown(factory);
         },
         &IID_IClassFactory},
    };
}

TEST(ComIdentity, EveryClassAnswersQueryInterfaceByTheRules)
{
    const long before = g_objectCount.load();
    // Interfaces that none of the classes implements, the others' included.
    const IID* foreign[] = {&IID_IShellItem, &IID_IShellItemArray, &IID_IExplorerCommand,
                            &IID_IEnumExplorerCommand, &IID_IClassFactory};
    for (const ComClass& comClass : Classes()) {
        SCOPED_TRACE(comClass.name);
        const ComPtr<IUnknown> object = comClass.create();
        ASSERT_TRUE(object);

        EXPECT_HR(E_POINTER, object->QueryInterface(IID_IUnknown, nullptr));
        EXPECT_HR(E_POINTER, object->QueryInterface(*comClass.own, nullptr));

        for (const IID* iid : foreign) {
            if (IsEqualIID(*iid, *comClass.own)) {
                continue;
            }
            void* out = object.Get();
            EXPECT_HR(E_NOINTERFACE, object->QueryInterface(*iid, &out));
            EXPECT_EQ(out, nullptr) << "a refused interface leaves the out-pointer null";
        }

        // The same IUnknown through either interface, and a reference taken by each answer.
        ComPtr<IUnknown> viaOwn;
        ASSERT_HR(S_OK, object->QueryInterface(*comClass.own, viaOwn.PutVoid()));
        ComPtr<IUnknown> unknownA;
        ComPtr<IUnknown> unknownB;
        ASSERT_HR(S_OK, object->QueryInterface(IID_IUnknown, unknownA.PutVoid()));
        ASSERT_HR(S_OK, viaOwn->QueryInterface(IID_IUnknown, unknownB.PutVoid()));
        EXPECT_EQ(unknownA.Get(), unknownB.Get());
        EXPECT_EQ(object->AddRef(), 5u);
        EXPECT_EQ(object->Release(), 4u);
    }
    EXPECT_EQ(g_objectCount.load(), before);
}

} // namespace
} // namespace reliability
