#pragma once

#include <functional>
#include <utility>

namespace vcl {

class TObject;

// An event: a handler bound to the object that receives it. Raising an event that
// has no handler does nothing, so components raise their events unconditionally.
template <typename... Args>
class TEvent {
public:
    TEvent() = default;

    template <typename Receiver>
    TEvent(Receiver* receiver, void (Receiver::*handler)(Args...))
        : receiver_(receiver), handler_([receiver, handler](Args... args) {
              (receiver->*handler)(std::forward<Args>(args)...);
          }) {}

    // A handler that is not a method, for code that has no receiver object.
    TEvent(const void* receiver, std::function<void(Args...)> handler)
        : receiver_(receiver), handler_(std::move(handler)) {}

    bool Assigned() const { return static_cast<bool>(handler_); }
    explicit operator bool() const { return Assigned(); }
    const void* Receiver() const { return receiver_; }

    void operator()(Args... args) const {
        if (handler_) {
            handler_(std::forward<Args>(args)...);
        }
    }

private:
    const void* receiver_ = nullptr;
    std::function<void(Args...)> handler_;
};

using TNotifyEvent = TEvent<TObject*>;

}  // namespace vcl
