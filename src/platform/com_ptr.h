// Owners that release what the platform hands out, on every path.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <utility>

// Holds one reference to a COM object.
template <class T> class ComPtr
{
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(const ComPtr& other) : m_ptr(other.m_ptr)
    {
        if (m_ptr != nullptr) {
            m_ptr->AddRef();
        }
    }
    ComPtr(ComPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(m_ptr, other.m_ptr);
        return *this;
    }

    // Takes over a reference that the caller owns.
    static ComPtr Adopt(T* ptr)
    {
        ComPtr result;
        result.m_ptr = ptr;
        return result;
    }

    T* Get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

    // The address to pass as an out-parameter; what was held is released first.
    T** Put()
    {
        Reset();
        return &m_ptr;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    T* Detach() { return std::exchange(m_ptr, nullptr); }

    void Reset()
    {
        if (T* ptr = std::exchange(m_ptr, nullptr)) {
            ptr->Release();
        }
    }

private:
    T* m_ptr = nullptr;
};

// Holds a string that the Shell allocated with CoTaskMemAlloc.
class CoTaskMemString
{
public:
    CoTaskMemString() = default;
    explicit CoTaskMemString(wchar_t* text) : m_text(text) {}
    CoTaskMemString(const CoTaskMemString&) = delete;
    CoTaskMemString& operator=(const CoTaskMemString&) = delete;
    ~CoTaskMemString() { Reset(); }

    const wchar_t* Get() const { return m_text; }
    wchar_t** Put()
    {
        Reset();
        return &m_text;
    }
    void Reset()
    {
        if (wchar_t* text = std::exchange(m_text, nullptr)) {
            CoTaskMemFree(text);
        }
    }

private:
    wchar_t* m_text = nullptr;
};
