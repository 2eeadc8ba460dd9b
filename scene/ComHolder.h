// ComHolder<T>: owns one reference to a COM interface (textures, surfaces, effects).
// Copies add a reference; destruction releases it.
#pragma once

#include <utility>

template <class T>
class ComHolder {
public:
    ComHolder() = default;
    // Takes over the caller's reference.
    explicit ComHolder(T* p) : ptr(p) {}
    ComHolder(const ComHolder& o) : ptr(o.ptr) {
        if (ptr) ptr->AddRef();
    }
    ComHolder(ComHolder&& o) noexcept : ptr(std::exchange(o.ptr, nullptr)) {}
    ComHolder& operator=(ComHolder o) noexcept {
        std::swap(ptr, o.ptr);
        return *this;
    }
    ~ComHolder() { Release(); }

    void Release() {
        if (ptr) std::exchange(ptr, nullptr)->Release();
    }
    // Replaces the held interface, taking over the caller's reference.
    void Attach(T* p) {
        Release();
        ptr = p;
    }
    T* Get() const { return ptr; }
    T* operator->() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }
    // For creation functions that write an interface pointer: releases what is held first.
    T** Out() {
        Release();
        return &ptr;
    }

private:
    T* ptr = nullptr;
};
