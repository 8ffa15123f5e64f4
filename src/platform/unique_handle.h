// Owner of a kernel handle that is closed with CloseHandle.
#pragma once

#include "platform/platform.h"

#include <utility>

// Holds one handle whose empty value is null, as for process and thread handles.
class UniqueHandle
{
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : m_handle(handle) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr))
    {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    ~UniqueHandle() { Reset(); }

    HANDLE Get() const { return m_handle; }
    void Reset()
    {
        if (HANDLE handle = std::exchange(m_handle, nullptr)) {
            CloseHandle(handle);
        }
    }

private:
    HANDLE m_handle = nullptr;
};
