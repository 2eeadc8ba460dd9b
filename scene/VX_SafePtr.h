// VX_SafePtr<T>: a holder of an object shared by several owners, counted in a cell outside
// the object; the last holder to let go deletes the object and the cell together. Cells come from
// the block pool: holders are made and dropped with every particle. An object of a class derived
// from VX_SelfCounted keeps its own count instead, so its holders need no cell: the particles of
// the particle controls and their routines, made by the hundred thousand, cost one block each.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "scene/BlockPool.h"

template <class T>
class VX_SafePtr;

// The base of an object that counts the holders sharing it. A copy of such an object starts
// with no holders of its own.
class VX_SelfCounted {
protected:
    VX_SelfCounted() = default;
    VX_SelfCounted(const VX_SelfCounted&) {}
    VX_SelfCounted& operator=(const VX_SelfCounted&) { return *this; }
    ~VX_SelfCounted() = default;

private:
    template <class>
    friend class VX_SafePtr;
    std::int32_t safeHolders = 0;
};

template <class T>
class VX_SafePtr {
public:
    using element_type = T;

    // No cell: holds no object.
    VX_SafePtr() = default;
    // A new cell {object, 1}; a null object makes an empty shared cell. A self-counted object
    // is held directly (a null one is no object at all).
    explicit VX_SafePtr(T* object) {
        if constexpr (SelfCounted()) {
            slot = object;
            if (object) ++Counter(object);
        } else {
            slot = new Cell{object, 1};
        }
    }

    VX_SafePtr(const VX_SafePtr& other) : slot(other.slot) { Share(slot); }
    VX_SafePtr(VX_SafePtr&& other) noexcept : slot(std::exchange(other.slot, nullptr)) {}

    VX_SafePtr& operator=(const VX_SafePtr& other) {
        Assign(other);
        return *this;
    }
    VX_SafePtr& operator=(VX_SafePtr&& other) noexcept {
        if (this != &other) {
            void* taken = std::exchange(other.slot, nullptr);
            Release();
            slot = taken;
        }
        return *this;
    }

    ~VX_SafePtr() { Release(); }

    // Shares the other holder's cell. The share is taken before the own cell is released:
    // the other holder may live inside the object that this release deletes.
    void Assign(const VX_SafePtr& other) {
        if (this == &other) return;
        void* shared = other.slot;
        Share(shared);
        void* old = std::exchange(slot, shared);
        Drop(old);
    }

    // Lets go of the cell; the object and the cell are freed when no holder is left. The holder
    // is cleared first, so a holder living inside the deleted object is never written to.
    void Release() { Drop(std::exchange(slot, nullptr)); }

    void Swap(VX_SafePtr& other) noexcept { std::swap(slot, other.slot); }
    friend void swap(VX_SafePtr& a, VX_SafePtr& b) noexcept { a.Swap(b); }

    T* Get() const {
        if constexpr (SelfCounted())
            return static_cast<T*>(slot);
        else
            return slot ? static_cast<Cell*>(slot)->object : nullptr;
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }

    // Number of holders sharing the cell (or the self-counted object); 0 without one.
    std::int32_t UseCount() const {
        if (!slot) return 0;
        if constexpr (SelfCounted())
            return Counter(static_cast<T*>(slot));
        else
            return static_cast<Cell*>(slot)->count;
    }

    // Holders compare by the objects they hold.
    friend bool operator==(const VX_SafePtr& a, const VX_SafePtr& b) { return a.Get() == b.Get(); }

private:
    struct Cell {
        T* object;
        std::int32_t count;
        VX_BLOCK_POOLED
    };

    // Asked where the holder is used, not where it is declared: T may be incomplete there.
    static constexpr bool SelfCounted() { return std::is_base_of_v<VX_SelfCounted, T>; }
    static std::int32_t& Counter(T* object) {
        return static_cast<VX_SelfCounted*>(object)->safeHolders;
    }

    static void Share(void* s) {
        if (!s) return;
        if constexpr (SelfCounted())
            ++Counter(static_cast<T*>(s));
        else
            ++static_cast<Cell*>(s)->count;
    }

    static void Drop(void* s) {
        if (!s) return;
        if constexpr (SelfCounted()) {
            T* object = static_cast<T*>(s);
            if (--Counter(object) > 0) return;
            delete object;
        } else {
            Cell* c = static_cast<Cell*>(s);
            if (--c->count > 0) return;
            T* object = c->object;
            delete c;
            delete object;
        }
    }

    // The cell, or the self-counted object itself.
    void* slot = nullptr;
};

template <class T>
struct IsSafePtrType : std::false_type {
    using Object = void;
};
template <class X>
struct IsSafePtrType<VX_SafePtr<X>> : std::true_type {
    using Object = X;
};
template <class T>
inline constexpr bool IsSafePtr = IsSafePtrType<T>::value;
// The held object type of a VX_SafePtr<X> (void for any other type).
template <class T>
using SafePtrObject = typename IsSafePtrType<T>::Object;

// Empties a list of holders: each is released, and an object whose count reaches 0 is deleted
// together with its cell; objects shared elsewhere stay alive with one share less.
template <class List>
void ClearSafePtrList(List& holders) {
    List released = std::move(holders);
    holders.clear();
    released.clear();
}
