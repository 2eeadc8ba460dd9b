// KVI_SmartVector<T>: a list-valued parameter; KVI_SmartVectorPtr<T> a list of shared objects
// with a selected index; KVI_SmartArray<T> a value pairing a selected index with a list. Beside
// them the archive forms of the lists the scene objects read with them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/win32/types.h"
#include "scene/MediaParam.h"
#include "scene/VX_SafePtr.h"

class VX_IOF_Archive;
class DX_SmartPnt;

template <class T>
class KVI_SmartVector : public MediaParamT<std::vector<T>> {
public:
    KVI_SmartVector() = default;
    explicit KVI_SmartVector(const std::vector<T>& initial)
        : MediaParamT<std::vector<T>>(initial) {}
};

template <class T>
class KVI_SmartVectorPtr : public KVI_SmartVector<VX_SafePtr<T>> {
public:
    KVI_SmartVectorPtr() = default;
    // Shares every element and keeps the selected index.
    KVI_SmartVectorPtr(const KVI_SmartVectorPtr& other)
        : KVI_SmartVector<VX_SafePtr<T>>(other), selectedIndex(other.selectedIndex.value) {}

    MediaParamTB<int> selectedIndex{-1};
};

template <class T>
class KVI_SmartArray : public MediaParamT<std::pair<int, std::vector<T>>> {
public:
    KVI_SmartArray()
        : MediaParamT<std::pair<int, std::vector<T>>>(std::pair<int, std::vector<T>>(0, {})) {}

    // Appends an element, selects it and announces the change.
    void Add(const T& element) {
        std::pair<int, std::vector<T>> next = this->value;
        next.second.push_back(element);
        next.first = static_cast<int>(next.second.size()) - 1;
        this->SetValue(next);
    }

    int SelectedIndex() const { return this->value.first; }
    const std::vector<T>& Elements() const { return this->value.second; }
};

// A stop of a gradient: position 0 to 1 and colour 0x00BBGGRR.
using GradientStop = std::pair<float, ULONG>;

// count, then count int values (ReadLong); the list is emptied, then one parameter per value is
// appended with the value set directly.
void ReadIntParamVector(VX_IOF_Archive& archive, std::vector<MediaParamT<int>>& values);
// count, then x, y, z per point; the holders are released first, then each point is a new
// DX_SmartPnt (empty owner link) in a new holder with its position set directly.
void ReadSmartPointVector(VX_IOF_Archive& archive, std::vector<VX_SafePtr<DX_SmartPnt>>& points);
void WriteSmartPointVector(VX_IOF_Archive& archive,
                           const std::vector<VX_SafePtr<DX_SmartPnt>>& points);
// count, then count 32-bit colours; emptied, then refilled without announcement.
void ReadColorList(VX_IOF_Archive& archive, std::vector<ULONG>& colours);
void WriteColorList(VX_IOF_Archive& archive, const std::vector<ULONG>& colours);
// count, then position (float) and colour (32-bit) per stop; emptied, then refilled.
void ReadGradientStops(VX_IOF_Archive& archive, std::vector<GradientStop>& stops);
void WriteGradientStops(VX_IOF_Archive& archive, const std::vector<GradientStop>& stops);
