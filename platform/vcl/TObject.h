#pragma once

namespace vcl {

// The root of the class library's objects: polymorphic, destroyed through a base
// pointer, never copied (objects are referred to, not duplicated).
class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;

    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
};

}  // namespace vcl
