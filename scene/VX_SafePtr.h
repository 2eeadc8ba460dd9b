// VX_SafePtr<T>: a holder of an object shared by several owners, counted in a cell outside
// the object; the last holder to let go deletes the object and the cell together. Cells come from
// the block pool: holders are made and dropped with every particle.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "scene/BlockPool.h"

template <class T>
class VX_SafePtr {
public:
    using element_type = T;

    // No cell: holds no object.
    VX_SafePtr() = default;
    // A new cell {object, 1}; a null object makes an empty shared cell.
    explicit VX_SafePtr(T* object) : cell(new Cell{object, 1}) {}

    VX_SafePtr(const VX_SafePtr& other) : cell(other.cell) {
        if (cell) ++cell->count;
    }
    VX_SafePtr(VX_SafePtr&& other) noexcept : cell(std::exchange(other.cell, nullptr)) {}

    VX_SafePtr& operator=(const VX_SafePtr& other) {
        Assign(other);
        return *this;
    }
    VX_SafePtr& operator=(VX_SafePtr&& other) noexcept {
        if (this != &other) {
            Cell* taken = std::exchange(other.cell, nullptr);
            Release();
            cell = taken;
        }
        return *this;
    }

    ~VX_SafePtr() { Release(); }

    // Shares the other holder's cell. The share is taken before the own cell is released:
    // the other holder may live inside the object that this release deletes.
    void Assign(const VX_SafePtr& other) {
        if (this == &other) return;
        Cell* shared = other.cell;
        if (shared) ++shared->count;
        Cell* old = std::exchange(cell, shared);
        Drop(old);
    }

    // Lets go of the cell; the object and the cell are freed when no holder is left. The holder
    // is cleared first, so a holder living inside the deleted object is never written to.
    void Release() { Drop(std::exchange(cell, nullptr)); }

    void Swap(VX_SafePtr& other) noexcept { std::swap(cell, other.cell); }
    friend void swap(VX_SafePtr& a, VX_SafePtr& b) noexcept { a.Swap(b); }

    T* Get() const { return cell ? cell->object : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }

    // Number of holders sharing the cell; 0 without a cell.
    std::int32_t UseCount() const { return cell ? cell->count : 0; }

    // Holders compare by the objects they hold.
    friend bool operator==(const VX_SafePtr& a, const VX_SafePtr& b) { return a.Get() == b.Get(); }

private:
    struct Cell {
        T* object;
        std::int32_t count;
        VX_BLOCK_POOLED
    };

    static void Drop(Cell* c) {
        if (!c) return;
        if (--c->count > 0) return;
        T* object = c->object;
        delete c;
        delete object;
    }

    Cell* cell = nullptr;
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
