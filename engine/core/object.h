// Object identity and weak references.
//
// Game objects and components are owned by the world; everything else holds a `Ref<T>`, which
// reads as null once its target has been destroyed (at the end of the frame, or by a scene load).
// That is what lets a static `instance` or a field set in a scene survive its target safely.
#pragma once

#include <memory>
#include <type_traits>

namespace eng {

class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    std::weak_ptr<void> lifeToken() const {
        if (!life_) life_ = std::make_shared<char>(0);
        return life_;
    }

private:
    // Made when a reference is first taken: most objects of a scene never get one, and a scene
    // build makes thousands. Gone with the object, so every reference taken reads null after.
    mutable std::shared_ptr<char> life_;
};

/// A weak, typed reference to an Object. Compare with null before use, like any pointer.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : p_(p) {
        if (p) life_ = static_cast<const Object*>(p)->lifeToken();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

    T* get() const { return (p_ && !life_.expired()) ? p_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* o) const { return get() == o; }
    void reset() { p_ = nullptr; life_.reset(); }

private:
    T* p_ = nullptr;
    std::weak_ptr<void> life_;
};

}  // namespace eng
