/*
 * Checks component ownership. A component created with an owner joins that owner's list and is
 * deleted by it, newest first, each after its own destructor has run. A component deleted earlier
 * removes itself from its owner's list. Tracked logs its name from its destructor, so the log
 * records the order of destruction.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/TComponent.h"

using vcl::TComponent;

namespace {

// Writes its name into a shared log when destroyed.
class Tracked : public TComponent {
public:
    Tracked(TComponent* owner, std::string name, std::vector<std::string>& log)
        : TComponent(owner), log_(log) {
        SetName(std::move(name));
    }
    ~Tracked() override { log_.push_back(Name()); }

private:
    std::vector<std::string>& log_;
};

}  // namespace

TEST(TComponent, OwnerDestroysWhatItOwnsNewestFirst) {
    std::vector<std::string> destroyed;
    {
        TComponent owner(nullptr);
        // Not deleted here: the owner frees it when the owner goes out of scope.
        new Tracked(&owner, "first", destroyed);
        auto* second = new Tracked(&owner, "second", destroyed);
        new Tracked(second, "grandchild", destroyed);
        // Only direct components are counted; the grandchild belongs to second.
        EXPECT_EQ(owner.ComponentCount(), 2);
        EXPECT_EQ(second->Owner(), &owner);
        EXPECT_EQ(owner.FindComponent("second"), second);
        EXPECT_EQ(owner.FindComponent("missing"), nullptr);
    }
    // A component's own destructor runs before its components go.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"second", "grandchild", "first"}));
}

TEST(TComponent, ComponentDestroyedEarlyLeavesItsOwner) {
    std::vector<std::string> destroyed;
    TComponent owner(nullptr);
    auto* early = new Tracked(&owner, "early", destroyed);
    new Tracked(&owner, "late", destroyed);

    delete early;

    ASSERT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0)->Name(), "late");
    EXPECT_EQ(destroyed, std::vector<std::string>{"early"});
}
