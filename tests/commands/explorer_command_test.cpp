// The command object's answers that do not depend on the selection; both builds.
#include "commands/explorer_command.h"

#include "handoff/application_locator.h"
#include "module/module_state.h"
#include "platform/com_ptr.h"
#include "support/hresult_format.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

ComPtr<IExplorerCommand> Root()
{
    return ComPtr<IExplorerCommand>::Adopt(NewExplorerCommand(nullptr));
}

ComPtr<IExplorerCommand> Tool(std::size_t index)
{
    return ComPtr<IExplorerCommand>::Adopt(NewExplorerCommand(&kTools[index]));
}

// The root and the eight tool commands, in menu order.
std::vector<ComPtr<IExplorerCommand>> AllCommands()
{
    std::vector<ComPtr<IExplorerCommand>> commands{Root()};
    for (std::size_t i = 0; i < kTools.size(); ++i) {
        commands.push_back(Tool(i));
    }
    return commands;
}

using StringGetter = HRESULT (STDMETHODCALLTYPE IExplorerCommand::*)(IShellItemArray*, LPWSTR*);

std::wstring Text(IExplorerCommand* command, StringGetter getter)
{
    CoTaskMemString text;
    EXPECT_HR(S_OK, (command->*getter)(nullptr, text.Put()));
    return text.Get() != nullptr ? text.Get() : L"<null>";
}

class ExplorerCommandTest : public ::testing::Test
{
protected:
    void SetUp() override { m_objectsBefore = g_objectCount.load(); }
    void TearDown() override { EXPECT_EQ(g_objectCount.load(), m_objectsBefore); }

private:
    LONG m_objectsBefore = 0;
};

TEST_F(ExplorerCommandTest, TitlesComeFromTheCatalogue)
{
    const auto commands = AllCommands();
    EXPECT_EQ(Text(commands[0].Get(), &IExplorerCommand::GetTitle), L"Zanfor PDF Tools");
    for (std::size_t i = 0; i < kTools.size(); ++i) {
        EXPECT_EQ(Text(commands[i + 1].Get(), &IExplorerCommand::GetTitle), kTools[i].title);
    }
    EXPECT_EQ(Text(commands[6].Get(), &IExplorerCommand::GetTitle), L"OCR");
}

TEST_F(ExplorerCommandTest, EveryEntrySharesTheToolTipAndTheIcon)
{
    const std::wstring icon = GetContextMenuIconLocation();
    for (const auto& command : AllCommands()) {
        EXPECT_EQ(Text(command.Get(), &IExplorerCommand::GetToolTip),
                  L"Open the selected PDFs or folder in Zanfor PDF Tools.");
        EXPECT_EQ(Text(command.Get(), &IExplorerCommand::GetIcon), icon);
    }
    EXPECT_FALSE(icon.empty());
}

TEST_F(ExplorerCommandTest, NullOutPointersGiveEPointer)
{
    for (const auto& command : AllCommands()) {
        EXPECT_HR(E_POINTER, command->GetTitle(nullptr, nullptr));
        EXPECT_HR(E_POINTER, command->GetIcon(nullptr, nullptr));
        EXPECT_HR(E_POINTER, command->GetToolTip(nullptr, nullptr));
        EXPECT_HR(E_POINTER, command->GetCanonicalName(nullptr));
        EXPECT_HR(E_POINTER, command->GetState(nullptr, FALSE, nullptr));
        EXPECT_HR(E_POINTER, command->GetFlags(nullptr));
        EXPECT_HR(E_POINTER, command->EnumSubCommands(nullptr));
    }
}

TEST_F(ExplorerCommandTest, CanonicalNamesAndFlagsTellRootAndToolsApart)
{
    const auto commands = AllCommands();
    std::set<std::string> names;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        GUID name{};
        ASSERT_HR(S_OK, commands[i]->GetCanonicalName(&name));
        EXPECT_TRUE(
            IsEqualGUID(name, i == 0 ? CLSID_PdfToolsCommand : kTools[i - 1].canonicalName));
        names.insert(std::string(reinterpret_cast<const char*>(&name), sizeof name));
        EXPCMDFLAGS flags = 99;
        ASSERT_HR(S_OK, commands[i]->GetFlags(&flags));
        EXPECT_EQ(flags, i == 0 ? EXPCMDFLAGS{ECF_HASSUBCOMMANDS} : EXPCMDFLAGS{ECF_DEFAULT});
    }
    EXPECT_EQ(names.size(), 9u);
}

TEST_F(ExplorerCommandTest, WithoutASelectionEveryEntryIsDisabled)
{
    for (const auto& command : AllCommands()) {
        EXPCMDSTATE state = 99;
        EXPECT_HR(S_OK, command->GetState(nullptr, TRUE, &state));
        EXPECT_EQ(state, EXPCMDSTATE{ECS_DISABLED});
    }
}

TEST_F(ExplorerCommandTest, InvokeOnTheRootDoesNothing)
{
    EXPECT_HR(S_OK, Root()->Invoke(nullptr, nullptr));
    EXPECT_HR(E_INVALIDARG, Tool(0)->Invoke(nullptr, nullptr));
}

TEST_F(ExplorerCommandTest, AnswersOnlyForItsOwnInterface)
{
    const auto command = Tool(2);
    ComPtr<IUnknown> unknown;
    EXPECT_HR(S_OK, command->QueryInterface(IID_IUnknown, unknown.PutVoid()));
    ComPtr<IExplorerCommand> same;
    EXPECT_HR(S_OK, command->QueryInterface(IID_IExplorerCommand, same.PutVoid()));
    EXPECT_EQ(same.Get(), command.Get());
    void* other = reinterpret_cast<void*>(1);
    EXPECT_HR(E_NOINTERFACE, command->QueryInterface(IID_IEnumExplorerCommand, &other));
    EXPECT_EQ(other, nullptr);
    EXPECT_HR(E_POINTER, command->QueryInterface(IID_IUnknown, nullptr));
    // The references taken by the queries: the test's own, `unknown` and `same`.
    EXPECT_EQ(command->AddRef(), 4u);
    EXPECT_EQ(command->Release(), 3u);
}

TEST_F(ExplorerCommandTest, SubcommandsAreEightNewToolCommandsInMenuOrder)
{
    const LONG before = g_objectCount.load();
    const auto root = Root();
    ComPtr<IEnumExplorerCommand> first;
    ComPtr<IEnumExplorerCommand> second;
    ASSERT_HR(S_OK, root->EnumSubCommands(first.Put()));
    EXPECT_EQ(g_objectCount.load(), before + 1 + 9);
    ASSERT_HR(S_OK, root->EnumSubCommands(second.Put()));
    EXPECT_NE(first.Get(), second.Get());

    IExplorerCommand* fromFirst[8] = {};
    IExplorerCommand* fromSecond[8] = {};
    ULONG fetched = 0;
    ASSERT_HR(S_OK, first->Next(8, fromFirst, &fetched));
    ASSERT_HR(S_OK, second->Next(8, fromSecond, &fetched));
    for (std::size_t i = 0; i < 8; ++i) {
        auto command = ComPtr<IExplorerCommand>::Adopt(fromFirst[i]);
        auto other = ComPtr<IExplorerCommand>::Adopt(fromSecond[i]);
        EXPECT_NE(command.Get(), other.Get());
        EXPECT_EQ(Text(command.Get(), &IExplorerCommand::GetTitle), kTools[i].title);
        IEnumExplorerCommand* none = reinterpret_cast<IEnumExplorerCommand*>(1);
        EXPECT_HR(E_NOTIMPL, command->EnumSubCommands(&none));
        EXPECT_EQ(none, nullptr) << "the out-value is cleared";
    }
    first.Reset();
    second.Reset();
    EXPECT_EQ(g_objectCount.load(), before + 1);
}

} // namespace
