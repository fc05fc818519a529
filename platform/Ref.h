#pragma once
// Identity of engine-owned things and the checked, non-owning reference to them.
// A Ref reads as absent once its target is destroyed, so game code can keep references to
// spawned objects without ever holding a dangling pointer.
#include <cassert>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace dl {

namespace detail {
struct Anchor {
    bool alive = true;
};
// A new anchor. Anchors (with their reference counts) come from a free list that the last
// reference returns them to, so making and dropping objects in play leaves the heap alone.
[[nodiscard]] std::shared_ptr<Anchor> NewAnchor();
// Puts `count` more anchors on the free list (the engine does when it keeps objects for reuse,
// whose old anchors may outlive them in references still held).
void ReserveAnchors(std::size_t count);
} // namespace detail

// Base of SceneObject and Component. The engine owns every instance.
class Object {
public:
    Object() : anchor_(detail::NewAnchor()) {}
    virtual ~Object() { anchor_->alive = false; }

    // False from the moment the engine destroys it (references read as absent from then on).
    [[nodiscard]] bool IsAlive() const { return anchor_->alive; }
    [[nodiscard]] const std::shared_ptr<detail::Anchor>& AnchorPtr() const { return anchor_; }

protected:
    // Copying makes a new thing with an identity of its own; assigning keeps the identity.
    // Only derived types copy (the engine's snapshots of reusable template instances).
    Object(const Object&) : Object() {}
    Object& operator=(const Object&) { return *this; }

    void MarkDestroyed() { anchor_->alive = false; }
    // A destroyed object coming back as a new one: references to what it was stay absent. An
    // anchor nothing else holds was never seen by a reference and stands for the new one.
    void Reborn() {
        if (anchor_.use_count() == 1)
            anchor_->alive = true;
        else
            anchor_ = detail::NewAnchor();
    }

private:
    std::shared_ptr<detail::Anchor> anchor_;
};

template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : ptr_(target), anchor_(target ? target->AnchorPtr() : nullptr) {}
    Ref(T& target) : Ref(&target) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(other.Get()) {}

    // The target, or nullptr once it has been destroyed (or if the reference was never set).
    [[nodiscard]] T* Get() const {
        if (!anchor_ || !anchor_->alive)
            return nullptr;
        // An anchor is only ever taken together with its (non-null) target: saying so spares
        // every caller a second null test.
        if (!ptr_)
            __builtin_unreachable();
        return ptr_;
    }
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const {
        T* p = Get();
        assert(p && "dereferenced an absent Ref");
        return p;
    }
    T& operator*() const { return *operator->(); }
    void Reset() {
        ptr_ = nullptr;
        anchor_.reset();
    }

    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }

private:
    T* ptr_ = nullptr;
    std::shared_ptr<detail::Anchor> anchor_;
};

} // namespace dl
