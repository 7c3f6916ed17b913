/*
 * Keeps each component in its owner's list: construction joins the owner, destruction first
 * destroys the owned components and then leaves the owner's list.
 */
#include "platform/vcl/TComponent.h"

#include <algorithm>

namespace vcl {

TComponent::TComponent(TComponent* owner) {
    if (owner) {
        owner->InsertComponent(this);
    }
}

TComponent::~TComponent() {
    DestroyComponents();
    if (owner_) {
        owner_->RemoveComponent(this);
    }
}

// Of several components with the same name, the earliest added is returned; null when none
// matches.
TComponent* TComponent::FindComponent(std::string_view name) const {
    auto found = std::find_if(components_.begin(), components_.end(),
                              [name](const TComponent* c) { return c->Name() == name; });
    return found == components_.end() ? nullptr : *found;
}

void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* last = components_.back();
        last->BeforeDestruction();
        // Clearing the owner before the delete keeps the child's destructor from erasing itself
        // from this list again.
        RemoveComponent(last);
        delete last;
    }
}

void TComponent::InsertComponent(TComponent* component) {
    components_.push_back(component);
    component->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* component) {
    std::erase(components_, component);
    component->owner_ = nullptr;
}

}  // namespace vcl
