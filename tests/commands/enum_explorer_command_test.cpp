// Walking the subcommand enumerator as Explorer does; both builds.
#include "commands/explorer_command.h"

#include "module/module_state.h"
#include "platform/com_ptr.h"
#include "support/hresult_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class EnumExplorerCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_objectsBefore = g_objectCount.load();
        m_root = ComPtr<IExplorerCommand>::Adopt(NewExplorerCommand(nullptr));
        ASSERT_HR(S_OK, m_root->EnumSubCommands(enumerator.Put()));
    }
    void TearDown() override
    {
        enumerator.Reset();
        m_root.Reset();
        EXPECT_EQ(g_objectCount.load(), m_objectsBefore);
    }

    // The key of the tool that the command is bound to, found by its canonical name.
    static std::wstring KeyOf(IExplorerCommand* command)
    {
        GUID name{};
        command->GetCanonicalName(&name);
        for (const ToolDescriptor& tool : kTools) {
            if (IsEqualGUID(tool.canonicalName, name)) {
                return tool.key;
            }
        }
        return L"<not a tool>";
    }

    // Takes one command and gives back its key; "" at the end of the list.
    static std::wstring NextKey(IEnumExplorerCommand* from)
    {
        IExplorerCommand* const sentinel = reinterpret_cast<IExplorerCommand*>(1);
        IExplorerCommand* command = sentinel;
        ULONG fetched = 99;
        const HRESULT hr = from->Next(1, &command, &fetched);
        if (hr == S_FALSE) {
            EXPECT_EQ(fetched, 0u);
            EXPECT_EQ(command, sentinel) << "the out array is left alone";
            return std::wstring();
        }
        EXPECT_HR(S_OK, hr);
        EXPECT_EQ(fetched, 1u);
        if (command == sentinel || command == nullptr) {
            ADD_FAILURE() << "no command handed out";
            return L"<none>";
        }
        const auto held = ComPtr<IExplorerCommand>::Adopt(command);
        return KeyOf(held.Get());
    }

    ComPtr<IEnumExplorerCommand> enumerator;

private:
    LONG m_objectsBefore = 0;
    ComPtr<IExplorerCommand> m_root;
};

TEST_F(EnumExplorerCommandTest, HandsOutTheToolsOneByOneInMenuOrder)
{
    for (const ToolDescriptor& tool : kTools) {
        EXPECT_EQ(NextKey(enumerator.Get()), tool.key);
    }
    EXPECT_EQ(NextKey(enumerator.Get()), L"");
}

TEST_F(EnumExplorerCommandTest, NextForOneNeedsNoFetchedCount)
{
    IExplorerCommand* command = nullptr;
    ASSERT_HR(S_OK, enumerator->Next(1, &command, nullptr));
    const auto held = ComPtr<IExplorerCommand>::Adopt(command);
    EXPECT_EQ(KeyOf(command), L"merge");
}

TEST_F(EnumExplorerCommandTest, NextFillsOneSlotPerCommandAndCountsWhatItGave)
{
    IExplorerCommand* commands[10] = {};
    commands[8] = commands[9] = reinterpret_cast<IExplorerCommand*>(1);
    ULONG fetched = 0;
    EXPECT_HR(S_FALSE, enumerator->Next(10, commands, &fetched));
    EXPECT_EQ(fetched, 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        const auto held = ComPtr<IExplorerCommand>::Adopt(commands[i]);
        EXPECT_EQ(KeyOf(commands[i]), kTools[i].key);
    }
    EXPECT_EQ(commands[8], reinterpret_cast<IExplorerCommand*>(1));

    ASSERT_HR(S_OK, enumerator->Reset());
    IExplorerCommand* three[3] = {};
    EXPECT_HR(S_OK, enumerator->Next(3, three, &fetched));
    EXPECT_EQ(fetched, 3u);
    for (IExplorerCommand* command : three) {
        command->Release();
    }
    EXPECT_EQ(NextKey(enumerator.Get()), L"compress");
}

TEST_F(EnumExplorerCommandTest, NextRefusesMissingPointers)
{
    IExplorerCommand* command = nullptr;
    ULONG fetched = 99;
    EXPECT_HR(E_POINTER, enumerator->Next(1, nullptr, &fetched));
    EXPECT_HR(E_POINTER, enumerator->Next(2, &command, nullptr));
    EXPECT_HR(E_POINTER, enumerator->Next(0, &command, nullptr));
    EXPECT_EQ(fetched, 99u);
    EXPECT_HR(S_OK, enumerator->Next(0, &command, &fetched));
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(NextKey(enumerator.Get()), L"merge") << "nothing moved the cursor";
}

TEST_F(EnumExplorerCommandTest, SkipMovesTheCursorUpToTheEnd)
{
    EXPECT_HR(S_OK, enumerator->Skip(0));
    EXPECT_HR(S_OK, enumerator->Skip(3));
    EXPECT_EQ(NextKey(enumerator.Get()), L"compress");
    EXPECT_HR(S_FALSE, enumerator->Skip(100));
    EXPECT_EQ(NextKey(enumerator.Get()), L"");
    EXPECT_HR(S_FALSE, enumerator->Skip(0xFFFFFFFF));
    ASSERT_HR(S_OK, enumerator->Reset());
    EXPECT_EQ(NextKey(enumerator.Get()), L"merge");
}

// From a fresh enumerator: each Skip's answer, then what Next hands out ("" for nothing). A
// count added to the cursor unclamped wraps around, and an answer taken from where the cursor
// stood before the step says S_OK past the end.
TEST_F(EnumExplorerCommandTest, SkipPastTheEndAnswersFalseAndMovesNoFurther)
{
    struct Step
    {
        ULONG count;
        HRESULT expected;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> skips;
        const wchar_t* next;
    };
    const Case cases[] = {
        {"past the end, then one more", {{100, S_FALSE}, {1, S_FALSE}}, L""},
        {"one, then the whole range", {{1, S_OK}, {0xFFFFFFFF, S_FALSE}}, L""},
        {"exactly to the end, then none", {{8, S_OK}, {0, S_OK}}, L""},
        {"to the last, then two", {{7, S_OK}, {2, S_FALSE}}, L""},
        {"to the last", {{7, S_OK}}, L"protect-clean"},
    };
    for (const Case& c : cases) {
        ASSERT_HR(S_OK, enumerator->Reset());
        for (const Step& step : c.skips) {
            EXPECT_HR(step.expected, enumerator->Skip(step.count))
                << c.name << ", Skip(" << step.count << ")";
        }
        EXPECT_EQ(NextKey(enumerator.Get()), c.next) << c.name;
    }
}

TEST_F(EnumExplorerCommandTest, ClonesShareCommandsButNotTheCursor)
{
    EXPECT_EQ(NextKey(enumerator.Get()), L"merge");
    EXPECT_EQ(NextKey(enumerator.Get()), L"organize");
    const LONG before = g_objectCount.load();
    ComPtr<IEnumExplorerCommand> clone;
    ASSERT_HR(S_OK, enumerator->Clone(clone.Put()));
    EXPECT_EQ(g_objectCount.load(), before + 1) << "the commands are shared, not copied";

    EXPECT_EQ(NextKey(enumerator.Get()), L"split");
    EXPECT_EQ(NextKey(clone.Get()), L"split") << "advancing the source moved the clone";
    EXPECT_EQ(NextKey(clone.Get()), L"compress");
    EXPECT_EQ(NextKey(clone.Get()), L"convert");
    EXPECT_EQ(NextKey(enumerator.Get()), L"compress") << "advancing the clone moved the source";
    EXPECT_HR(S_OK, enumerator->Skip(3));
    EXPECT_EQ(NextKey(clone.Get()), L"ocr") << "skipping in the source moved the clone";

    IExplorerCommand* fromSource = nullptr;
    IExplorerCommand* fromClone = nullptr;
    enumerator->Reset();
    clone->Reset();
    enumerator->Next(1, &fromSource, nullptr);
    clone->Next(1, &fromClone, nullptr);
    EXPECT_EQ(fromSource, fromClone);
    fromSource->Release();
    fromClone->Release();
    EXPECT_HR(E_POINTER, enumerator->Clone(nullptr));
}

TEST_F(EnumExplorerCommandTest, FetchedCommandsOutliveTheEnumerator)
{
    IExplorerCommand* command = nullptr;
    enumerator->Skip(5);
    ASSERT_HR(S_OK, enumerator->Next(1, &command, nullptr));
    enumerator.Reset();
    const auto held = ComPtr<IExplorerCommand>::Adopt(command);
    CoTaskMemString title;
    ASSERT_HR(S_OK, command->GetTitle(nullptr, title.Put()));
    EXPECT_EQ(std::wstring(title.Get()), L"OCR");
}

TEST_F(EnumExplorerCommandTest, AnswersOnlyForItsOwnInterface)
{
    void* other = reinterpret_cast<void*>(1);
    EXPECT_HR(E_NOINTERFACE, enumerator->QueryInterface(IID_IExplorerCommand, &other));
    EXPECT_EQ(other, nullptr);
    ComPtr<IEnumExplorerCommand> same;
    EXPECT_HR(S_OK, enumerator->QueryInterface(IID_IEnumExplorerCommand, same.PutVoid()));
    EXPECT_EQ(same.Get(), enumerator.Get());
}

} // namespace
