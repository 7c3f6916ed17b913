#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/TObject.h"

namespace vcl {

// A component belongs to its owner, which destroys it together with itself; a
// component destroyed earlier leaves its owner's list.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(index); }
    TComponent* FindComponent(std::string_view name) const;

    // Called by the owner just before it destroys the component, while the whole
    // object, derived parts included, still exists.
    virtual void BeforeDestruction() {}

protected:
    // Destroys the owned components, the most recently added first.
    void DestroyComponents();

private:
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

    TComponent* owner_ = nullptr;
    std::string name_;
    std::vector<TComponent*> components_;
};

}  // namespace vcl
