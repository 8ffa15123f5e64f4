// GetState and Invoke of the root and of every tool, over selections of the simulated Shell.
#include "commands/explorer_command.h"

#include "module/module_state.h"
#include "platform/com_ptr.h"
#include "support/hresult_format.h"
#include "support/sim_test.h"

#include <string>
#include <vector>

namespace {

enum class Selection
{
    OnePdf,
    SeveralPdfs,
    OneFolder,
    FolderAndPdf,
    TextFile,
    NotFileSystem,
    Empty,
};

class CommandStateTest : public SimTest
{
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        sim::AddDirectory(L"C:\\Docs");
        sim::AddDirectory(L"C:\\Docs\\Scans");
        sim::AddFile(L"C:\\Docs\\a.pdf");
        sim::AddFile(L"C:\\Docs\\b.pdf");
        sim::AddFile(L"C:\\Docs\\notes.txt");
        m_objectsBefore = g_objectCount.load();
    }
    void TearDown() override
    {
        EXPECT_EQ(g_objectCount.load(), m_objectsBefore);
        SimTest::TearDown();
    }

    static ComPtr<IShellItemArray> Make(Selection selection)
    {
        switch (selection) {
        case Selection::OnePdf:
            return Paths({L"C:\\Docs\\a.pdf"});
        case Selection::SeveralPdfs:
            return Paths({L"C:\\Docs\\a.pdf", L"C:\\Docs\\b.pdf"});
        case Selection::OneFolder:
            return Paths({L"C:\\Docs\\Scans"});
        case Selection::FolderAndPdf:
            return Paths({L"C:\\Docs\\Scans", L"C:\\Docs\\a.pdf"});
        case Selection::TextFile:
            return Paths({L"C:\\Docs\\notes.txt"});
        case Selection::NotFileSystem: {
            const auto item = ComPtr<IShellItem>::Adopt(sim::MakeVirtualItem());
            return ComPtr<IShellItemArray>::Adopt(sim::MakeItemArray({item.Get()}));
        }
        case Selection::Empty:
            return ComPtr<IShellItemArray>::Adopt(sim::MakeItemArrayOfCount(0));
        }
        return {};
    }

    static ComPtr<IShellItemArray> Paths(const std::vector<std::wstring>& paths)
    {
        return ComPtr<IShellItemArray>::Adopt(sim::MakeItemArray(paths));
    }

    // The root (null) or the tool command of a catalogue row.
    static ComPtr<IExplorerCommand> Command(const ToolDescriptor* tool)
    {
        return ComPtr<IExplorerCommand>::Adopt(NewExplorerCommand(tool));
    }

    static EXPCMDSTATE State(const ToolDescriptor* tool, Selection selection)
    {
        EXPCMDSTATE state = 99;
        EXPECT_HR(S_OK, Command(tool)->GetState(Make(selection).Get(), FALSE, &state));
        return state;
    }

private:
    LONG m_objectsBefore = 0;
};

bool Multiple(const ToolDescriptor& tool)
{
    return AcceptsMultipleItems(tool);
}

TEST_F(CommandStateTest, EntriesAreEnabledOnlyForSelectionsTheyAccept)
{
    struct Case
    {
        Selection selection;
        EXPCMDSTATE root;
        EXPCMDSTATE multipleTool; // merge, compress, OCR
        EXPCMDSTATE singleTool;   // the other five
    };
    const Case cases[] = {
        {Selection::OnePdf, ECS_ENABLED, ECS_ENABLED, ECS_ENABLED},
        {Selection::SeveralPdfs, ECS_ENABLED, ECS_ENABLED, ECS_HIDDEN},
        {Selection::OneFolder, ECS_ENABLED, ECS_ENABLED, ECS_HIDDEN},
        {Selection::FolderAndPdf, ECS_HIDDEN, ECS_HIDDEN, ECS_HIDDEN},
        {Selection::TextFile, ECS_HIDDEN, ECS_HIDDEN, ECS_HIDDEN},
        {Selection::NotFileSystem, ECS_HIDDEN, ECS_HIDDEN, ECS_HIDDEN},
        {Selection::Empty, ECS_HIDDEN, ECS_HIDDEN, ECS_HIDDEN},
    };
    for (const Case& c : cases) {
        const int row = static_cast<int>(c.selection);
        EXPECT_EQ(State(nullptr, c.selection), c.root) << "selection " << row;
        for (const ToolDescriptor& tool : kTools) {
            EXPECT_EQ(State(&tool, c.selection), Multiple(tool) ? c.multipleTool : c.singleTool)
                << "selection " << row << ", tool " << tool.key;
        }
    }
}

TEST_F(CommandStateTest, WithoutASelectionNothingIsAsked)
{
    std::vector<const ToolDescriptor*> commands{nullptr};
    for (const ToolDescriptor& tool : kTools) {
        commands.push_back(&tool);
    }
    for (const ToolDescriptor* tool : commands) {
        EXPCMDSTATE state = 99;
        EXPECT_HR(S_OK, Command(tool)->GetState(nullptr, FALSE, &state));
        EXPECT_EQ(state, EXPCMDSTATE{ECS_DISABLED});
    }
    EXPECT_TRUE(sim::Calls().empty()) << "a platform call without a selection";
}

TEST_F(CommandStateTest, EveryQueryClassifiesAfresh)
{
    const auto items = Make(Selection::OnePdf);
    const auto command = Command(&kTools[1]);
    EXPCMDSTATE state = 99;
    ASSERT_HR(S_OK, command->GetState(items.Get(), FALSE, &state));
    EXPECT_EQ(state, EXPCMDSTATE{ECS_ENABLED});
    sim::RemovePath(L"C:\\Docs\\a.pdf");
    ASSERT_HR(S_OK, command->GetState(items.Get(), FALSE, &state));
    EXPECT_EQ(state, EXPCMDSTATE{ECS_HIDDEN});
}

TEST_F(CommandStateTest, AShellFailureHidesTheEntryWithoutAnError)
{
    sim::FailCall("IShellItemArray::GetCount", 1, {0, E_UNEXPECTED});
    EXPECT_EQ(State(nullptr, Selection::OnePdf), EXPCMDSTATE{ECS_HIDDEN});
}

TEST_F(CommandStateTest, InvokeRefusesWhatTheToolDoesNotAccept)
{
    struct Case
    {
        const ToolDescriptor* tool;
        Selection selection;
        HRESULT result;
    };
    const ToolDescriptor& split = kTools[2];
    const ToolDescriptor& merge = kTools[0];
    const Case cases[] = {
        {&split, Selection::SeveralPdfs, HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
        {&split, Selection::OneFolder, HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
        {&merge, Selection::TextFile, HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
        {&merge, Selection::FolderAndPdf, HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
        {&merge, Selection::Empty, HRESULT_FROM_WIN32(ERROR_NOT_FOUND)},
        {nullptr, Selection::TextFile, S_OK},
    };
    for (const Case& c : cases) {
        EXPECT_HR(c.result, Command(c.tool)->Invoke(Make(c.selection).Get(), nullptr))
            << (c.tool != nullptr ? c.tool->key : L"root");
    }
    EXPECT_EQ(sim::CallCount("CreateProcessW"), 0u) << "nothing was started";
}

TEST_F(CommandStateTest, InvokeHandsAcceptedSelectionsToTheApplication)
{
    sim::AddDirectory(L"C:\\Windows");
    sim::AddFile(L"C:\\Windows\\Zanfor PDF Tools.exe");
    EXPECT_HR(S_OK, Command(&kTools[3])->Invoke(Make(Selection::OnePdf).Get(), nullptr));
    EXPECT_HR(S_OK, Command(&kTools[0])->Invoke(Make(Selection::OneFolder).Get(), nullptr));
    const auto starts = sim::ProcessStarts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(*starts[0].commandLine,
              L"\"C:\\Windows\\Zanfor PDF Tools.exe\" --tool compress --file \"C:\\Docs\\a.pdf\"");
    EXPECT_EQ(starts[1].commandLine->find(L"\" --shell-request \""),
              std::wstring(L"\"C:\\Windows\\Zanfor PDF Tools.exe").size());

    // The application cannot start: Invoke reports the direct start's failure.
    sim::RemovePath(L"C:\\Windows\\Zanfor PDF Tools.exe");
    EXPECT_HR(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
              Command(&kTools[5])->Invoke(Make(Selection::SeveralPdfs).Get(), nullptr));
}

TEST_F(CommandStateTest, InvokeOnTheRootLooksAtNothing)
{
    EXPECT_HR(S_OK, Command(nullptr)->Invoke(Make(Selection::OnePdf).Get(), nullptr));
    EXPECT_TRUE(sim::Calls().empty());
}

} // namespace
