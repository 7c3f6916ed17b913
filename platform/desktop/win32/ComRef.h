#pragma once

#include <unknwn.h>

#include <utility>

namespace desktop {

// Holds one reference to a COM object and releases it with the holder.
template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    // Takes over a reference the caller holds.
    explicit ComRef(Interface* object) : object_(object) {}
    ~ComRef() { Reset(); }

    ComRef(const ComRef& other) : object_(other.object_) {
        if (object_) {
            object_->AddRef();
        }
    }
    ComRef& operator=(ComRef other) {
        std::swap(object_, other.object_);
        return *this;
    }

    // A reference of its own to an object someone else holds.
    static ComRef Share(Interface* object) {
        if (object) {
            object->AddRef();
        }
        return ComRef(object);
    }

    void Reset() {
        if (object_) {
            std::exchange(object_, nullptr)->Release();
        }
    }

    Interface* Get() const { return object_; }
    Interface* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Where a call that hands out an object writes it; what was held goes first.
    Interface** Receive() {
        Reset();
        return &object_;
    }

private:
    Interface* object_ = nullptr;
};

}  // namespace desktop
