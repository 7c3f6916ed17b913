#pragma once

#include <atomic>
#include <utility>

#include "platform/base/WinTypes.h"

using ULONG = std::uint32_t;

// The root of the reference-counted interfaces: whoever keeps a pointer holds a
// reference and gives it back with Release.
class IUnknown {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// Implements the counting for an object that destroys itself with its last reference.
template <typename... Interfaces>
class TComObject : public Interfaces... {
public:
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

protected:
    virtual ~TComObject() = default;

private:
    std::atomic<ULONG> references_ = 1;  // the creator's
};

// Holds one reference to an interface and gives it back when it goes.
template <typename Interface>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes over a reference the caller already holds (a new object, an out parameter).
    static ComPtr Adopt(Interface* pointer) {
        ComPtr held;
        held.pointer_ = pointer;
        return held;
    }
    // Takes a reference of its own.
    static ComPtr Share(Interface* pointer) {
        if (pointer) {
            pointer->AddRef();
        }
        return Adopt(pointer);
    }
    ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
        if (pointer_) {
            pointer_->AddRef();
        }
    }
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    void Reset() {
        if (Interface* old = std::exchange(pointer_, nullptr)) {
            old->Release();
        }
    }
    Interface* Get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    // For an out parameter that hands over a reference.
    Interface** Receive() {
        Reset();
        return &pointer_;
    }

private:
    Interface* pointer_ = nullptr;
};
