/*
 * Checks TEvent. A default-constructed event is unassigned, and raising it does nothing. An event
 * bound to an object and a member function calls that member on that object with every argument
 * passed through.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/vcl/TEvent.h"
#include "platform/vcl/TObject.h"

using vcl::TEvent;
using vcl::TObject;

namespace {

class Receiver : public TObject {
public:
    void OnSomething(TObject* sender, int value, const std::string& text) {
        lastSender = sender;
        total += value;
        lastText = text;
    }

    TObject* lastSender = nullptr;
    int total = 0;
    std::string lastText;
};

}  // namespace

TEST(TEvent, UnassignedEventIsSkipped) {
    TEvent<TObject*, int, const std::string&> event;
    EXPECT_FALSE(event.Assigned());
    event(nullptr, 1, "ignored");  // must do nothing
}

TEST(TEvent, RaisesTheBoundHandlerOnItsReceiver) {
    Receiver receiver;
    TObject sender;
    // Both raises reach the receiver: total sums to 2 + 3, while sender and text keep the last
    // call's values.
    TEvent<TObject*, int, const std::string&> event(&receiver, &Receiver::OnSomething);

    event(&sender, 2, "a");
    event(&sender, 3, "b");

    EXPECT_TRUE(event.Assigned());
    EXPECT_EQ(event.Receiver(), &receiver);
    EXPECT_EQ(receiver.lastSender, &sender);
    EXPECT_EQ(receiver.total, 5);
    EXPECT_EQ(receiver.lastText, "b");
}
