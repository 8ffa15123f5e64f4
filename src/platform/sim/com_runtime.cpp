/*
 * Simulates the COM task allocator, SHStrDupW and CoCreateInstance, and keeps the counts by which
 * leaks and wrong frees are found. Blocks enter g_blocks in AllocateTrackedBlock and leave it in
 * CoTaskMemFree, so what remains is still held by someone. CoCreateInstance clears the output,
 * asks EnterCall for a planned fault and leaves the rest to the class registry. The block set is
 * guarded by StateMutex; the object counters are atomic.
 */
#include "platform/sim/sim_state.h"

#include <cstdlib>
#include <cstring>
#include <set>

// Interface identifiers, with the values that the Windows SDK documents.
const IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Together with the others these must match the platform values bit for bit, since interface
// lookup compares the whole GUID.
const IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IShellItem = {
    0x43826d1e, 0xe718, 0x42ee, {0xbc, 0x55, 0xa1, 0xe2, 0x61, 0xc3, 0x7b, 0xfe}};
const IID IID_IShellItemArray = {
    0xb63ea76d, 0x1f85, 0x456f, {0xa1, 0x9c, 0x48, 0x15, 0x9e, 0xfa, 0x85, 0x8b}};
const IID IID_IExplorerCommand = {
    0xa08ce4d0, 0xfa25, 0x44ab, {0xb5, 0x7c, 0xc7, 0xb1, 0xc3, 0x23, 0xe0, 0xb9}};
const IID IID_IEnumExplorerCommand = {
    0xa88826f8, 0x186f, 0x4987, {0xaa, 0xde, 0xea, 0x0c, 0xef, 0x8f, 0xbf, 0xe8}};
const IID IID_IApplicationActivationManager = {
    0x2e941141, 0x7f97, 0x4756, {0xba, 0x1d, 0x9d, 0xec, 0xde, 0x89, 0x4a, 0x3d}};
const CLSID CLSID_ApplicationActivationManager = {
    0x45ba127d, 0x10a8, 0x46ea, {0x8a, 0xb7, 0x56, 0xea, 0x90, 0x78, 0x94, 0x3c}};

namespace sim {
namespace {

std::set<void*> g_blocks;
unsigned g_badFrees = 0;
// Atomic because the counting functions below change these two without a lock.
std::atomic<int> g_liveObjects{0};
std::atomic<unsigned> g_overReleases{0};

} // namespace

void ResetComRuntime()
{
    // Blocks still held by a test are forgotten, not freed: the test may still free them.
    g_blocks.clear();
    g_badFrees = 0;
    g_liveObjects = 0;
    g_overReleases = 0;
}

// The delta is signed: objects coming to life add and those going away subtract, so zero means
// that none is left.
void CountComObject(int delta)
{
    g_liveObjects += delta;
}

void CountOverRelease()
{
    ++g_overReleases;
}

std::size_t LiveCoTaskMemBlocks()
{
    std::lock_guard lock(StateMutex());
    return g_blocks.size();
}

unsigned BadCoTaskMemFrees()
{
    std::lock_guard lock(StateMutex());
    return g_badFrees;
}

int LiveComObjects()
{
    return g_liveObjects.load();
}

unsigned OverReleases()
{
    return g_overReleases.load();
}

} // namespace sim

namespace sim {

void* AllocateTrackedBlock(SIZE_T cb)
{
    // malloc(0) may return null, so one byte is asked for instead; null then always means that
    // memory ran out.
    void* block = std::malloc(cb == 0 ? 1 : cb);
    if (block != nullptr) {
        std::lock_guard lock(StateMutex());
        g_blocks.insert(block);
    }
    return block;
}

// Does not go through EnterCall, so a caller such as SHStrDupW counts as one simulated call, not
// two. The size includes the NUL: three characters take 4 * sizeof(wchar_t) bytes.
wchar_t* DuplicateTrackedString(const std::wstring& text)
{
    auto* copy = static_cast<wchar_t*>(AllocateTrackedBlock((text.size() + 1) * sizeof(wchar_t)));
    if (copy != nullptr) {
        std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    }
    return copy;
}

} // namespace sim

extern "C" void* CoTaskMemAlloc(SIZE_T cb)
{
    const sim::SimulatedCallScope simulatedCall;
    // A planned fault appears as null, the only way this function can report failure.
    if (sim::EnterCall("CoTaskMemAlloc")) {
        return nullptr;
    }
    return sim::AllocateTrackedBlock(cb);
}

// Bypasses EnterCall, so frees are neither recorded nor made to fail.
extern "C" void CoTaskMemFree(void* pv)
{
    if (pv == nullptr) {
        return;
    }
    std::lock_guard lock(sim::StateMutex());
    // Erasing first decides ownership: only a pointer that was in the set reaches free, so a
    // second free of it is counted instead of corrupting the heap.
    if (sim::g_blocks.erase(pv) == 0) {
        // Unknown to the tracker: a double free, a stray pointer, or a block from before Reset.
        ++sim::g_badFrees;
        return;
    }
    std::free(pv);
}

extern "C" HRESULT SHStrDupW(LPCWSTR psz, LPWSTR* ppwsz)
{
    if (ppwsz == nullptr) {
        return E_INVALIDARG;
    }
    *ppwsz = nullptr;
    const sim::SimulatedCallScope simulatedCall;
    // The output is already null here, so a planned failure leaves no stale pointer behind.
    if (const auto failure = sim::EnterCall("SHStrDupW")) {
        return failure->result;
    }
    if (psz == nullptr) {
        return E_INVALIDARG;
    }
    *ppwsz = sim::DuplicateTrackedString(psz);
    return *ppwsz != nullptr ? S_OK : E_OUTOFMEMORY;
}

extern "C" HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext,
                                    REFIID riid, void** ppv)
{
    // Cleared before the fault check so that the caller sees null after a failure; a null ppv
    // itself is rejected further down.
    if (ppv != nullptr) {
        *ppv = nullptr;
    }
    const sim::SimulatedCallScope simulatedCall;
    if (const auto failure = sim::EnterCall("CoCreateInstance")) {
        return failure->result;
    }
    return sim::CreateRegisteredInstance(rclsid, pUnkOuter, dwClsContext, riid, ppv);
}
