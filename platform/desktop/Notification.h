#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace desktop {

struct NotificationAction {
    std::string key;    // what OnAction is called with
    std::string label;  // what the button says
};

// What one desktop notification says and which buttons it offers. Texts are UTF-8.
class Notification {
public:
    Notification(std::string summary, std::string body)
        : summary_(std::move(summary)), body_(std::move(body)) {}

    // A button; it is offered only where the notification server draws buttons.
    void AddAction(std::string key, std::string label) {
        actions_.push_back({std::move(key), std::move(label)});
    }

    // Called with the key of the button pressed, on the thread of the Notifier that
    // showed the notification: the user-interface thread.
    std::function<void(const std::string& key)> OnAction;

    // Tells of something that went wrong: desktops that mark such notices (a balloon's
    // error sign) mark it.
    void MarkFailure() { failure_ = true; }

    const std::string& Summary() const { return summary_; }
    const std::string& Body() const { return body_; }
    const std::vector<NotificationAction>& Actions() const { return actions_; }
    bool Failure() const { return failure_; }

private:
    std::string summary_;
    std::string body_;
    std::vector<NotificationAction> actions_;
    bool failure_ = false;
};

}  // namespace desktop
