// KVI_T_CustomSelector<K, T>: a parameter whose value is the selected key, with a map from key
// to a shared object, so an owner can keep one object per choice (the curve leaf keeps one
// curve physics per shape) and use the selected one. ReadCustomSelector is its stored form for
// physics objects.
#pragma once

#include <map>

#include "particles/engine/KVI_PtclSys_Physics.h"
#include "scene/MediaParam.h"
#include "scene/VX_SafePtr.h"

class VX_IOF_Archive;

template <class K, class T>
class KVI_T_CustomSelector : public MediaParamT<K> {
public:
    explicit KVI_T_CustomSelector(const K& initial = K()) : MediaParamT<K>(initial) {}

    // The key becomes the value (nothing announced) and the holder is kept under it, in place
    // of what was there.
    void Select(const K& key, const VX_SafePtr<T>& holder) {
        this->AssignValue(key);
        objects[key] = holder;
    }
    // The object under the selected key (empty when there is none).
    VX_SafePtr<T> Selected() const {
        auto it = objects.find(this->value);
        return it == objects.end() ? VX_SafePtr<T>() : it->second;
    }

    std::map<K, VX_SafePtr<T>> objects;
};

using PhysicsSelector = KVI_T_CustomSelector<int, KVI_PtclSys_Physics>;

// An int32 key, then one physics object by class name, selected under that key (an object
// that is no physics, or of an unknown class, is kept as an empty holder).
void ReadCustomSelector(VX_IOF_Archive& archive, PhysicsSelector& selector);
// The key and the selected object, the order ReadCustomSelector reads.
void WriteCustomSelector(VX_IOF_Archive& archive, const PhysicsSelector& selector);
