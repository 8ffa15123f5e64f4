#include "reliability/allocation_faults.h"

#include "platform/sim/sim.h"

#include <cstdlib>
#include <new>

namespace allocation_faults {
namespace {

thread_local bool t_armed = false;
thread_local unsigned t_count = 0;
thread_local unsigned t_failAt = 0;
thread_local bool t_fired = false;

bool NextFails() noexcept
{
    if (!t_armed || sim::InsideSimulatedCall()) {
        return false;
    }
    ++t_count;
    if (t_count == t_failAt) {
        t_fired = true;
        return true;
    }
    return false;
}

void* Allocate(std::size_t size) noexcept
{
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept
{
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (size + align - 1) / align * align;
    return std::aligned_alloc(align, rounded == 0 ? align : rounded);
}

} // namespace

void Arm(unsigned failAt)
{
    t_count = 0;
    t_failAt = failAt;
    t_fired = false;
    t_armed = true;
}

unsigned Disarm()
{
    t_armed = false;
    return t_count;
}

bool Fired()
{
    return t_fired;
}

} // namespace allocation_faults

using allocation_faults::Allocate;
using allocation_faults::AllocateAligned;
using allocation_faults::NextFails;

void* operator new(std::size_t size)
{
    void* block = NextFails() ? nullptr : Allocate(size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return NextFails() ? nullptr : Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return NextFails() ? nullptr : Allocate(size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    void* block = NextFails() ? nullptr : AllocateAligned(size, alignment);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NextFails() ? nullptr : AllocateAligned(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NextFails() ? nullptr : AllocateAligned(size, alignment);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(block);
}
