// MediaControlSet: the callback controls an object creates for its own parameters, owned by
// the set and bound to the set's owner; optionally the set owns the owner object too.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "scene/MediaParam.h"

class MediaControlSet {
public:
    MediaControlSet() = default;
    template <class T>
    explicit MediaControlSet(T* owner, bool ownsOwner = false) {
        SetOwner(owner, ownsOwner);
    }
    MediaControlSet(const MediaControlSet&) = delete;
    MediaControlSet& operator=(const MediaControlSet&) = delete;
    // Deletes the controls (each leaves its parameter), then the owner when the set owns it.
    ~MediaControlSet();

    template <class T>
    void SetOwner(T* newOwner, bool ownsOwner = false) {
        owner = newOwner;
        ownerType = &typeid(T);
        deleteOwner = nullptr;
        if (ownsOwner) deleteOwner = [](void* p) { delete static_cast<T*>(p); };
    }

    // The owner as the type it was set with; asking for another type is a programming error.
    template <class T>
    T* Owner() const {
        if (!owner) return nullptr;
        if (*ownerType != typeid(T)) throw std::logic_error("MediaControlSet: owner type mismatch");
        return static_cast<T*>(owner);
    }

    // A new control calling the owner's method on every announced change of the parameter. The
    // owner type O is the type the owner was set with; it defaults to the method's class.
    template <class O = void, class T>
    SmartCalbackCtrl<T>& BindCallback(MediaParam& parameter, void (T::*callback)()) {
        T* target = Owner<std::conditional_t<std::is_void_v<O>, T, O>>();
        auto control = std::make_unique<SmartCalbackCtrl<T>>(callback);
        SmartCalbackCtrl<T>& bound = *control;
        controls.push_back(std::move(control));
        bound.Attach(parameter, target);
        return bound;
    }

    // A new control handing the parameter's value to the owner's method, once at once and then
    // on every announced change.
    template <class O = void, class V, class T>
    VX_FunLightCtrl<V, T>& BindValue(MediaParamTB<V>& parameter, void (T::*callback)(V)) {
        T* target = Owner<std::conditional_t<std::is_void_v<O>, T, O>>();
        auto control = std::make_unique<VX_FunLightCtrl<V, T>>(target, callback);
        VX_FunLightCtrl<V, T>& bound = *control;
        controls.push_back(std::move(control));
        bound.Attach(&parameter);
        return bound;
    }

    // Takes a control made elsewhere (already attached by its maker).
    void Add(std::unique_ptr<MediaControl> control) { controls.push_back(std::move(control)); }

    // Deletes every control; each one's destructor removes it from its parameter.
    void DeleteAll();
    std::size_t Size() const { return controls.size(); }

private:
    void* owner = nullptr;
    const std::type_info* ownerType = nullptr;
    void (*deleteOwner)(void*) = nullptr;
    std::vector<std::unique_ptr<MediaControl>> controls;
};
