#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

#include "platform/ole/OleApi.h"

// The number of an interface, for QueryInterface.
template <typename Interface>
const IID& InterfaceIdOf();
template <>
inline const IID& InterfaceIdOf<IUnknown>() {
    return IID_IUnknown;
}
template <>
inline const IID& InterfaceIdOf<IStream>() {
    return IID_IStream;
}
template <>
inline const IID& InterfaceIdOf<IDataObject>() {
    return IID_IDataObject;
}
template <>
inline const IID& InterfaceIdOf<IEnumFORMATETC>() {
    return IID_IEnumFORMATETC;
}
template <>
inline const IID& InterfaceIdOf<IDropTarget>() {
    return IID_IDropTarget;
}

// QueryInterface of an object that implements `Interface`, and IUnknown through it.
template <typename Interface>
HRESULT QueryInterfaceOf(Interface* object, REFIID iid, void** result) {
    if (!result) {
        return E_POINTER;
    }
    if (iid != IID_IUnknown && iid != InterfaceIdOf<Interface>()) {
        *result = nullptr;
        return E_NOINTERFACE;
    }
    *result = object;
    object->AddRef();
    return S_OK;
}

// Implements the counting for an object that destroys itself with its last reference,
// and QueryInterface for the interfaces it lists.
template <typename First, typename... Others>
class TComObject : public First, public Others... {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) {
            return E_POINTER;
        }
        *object = nullptr;
        if (iid == IID_IUnknown || iid == InterfaceIdOf<First>()) {
            *object = static_cast<First*>(this);
        }
        ((!*object && iid == InterfaceIdOf<Others>() ? void(*object = static_cast<Others*>(this))
                                                     : void()),
         ...);
        if (!*object) {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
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
