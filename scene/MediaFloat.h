// MediaFloat<T>: a parameter that is its own control, keeping a float raw * scale + offset
// current on every announced change of its value.
#pragma once

#include "scene/MediaParam.h"

template <class T>
class MediaFloat : public MediaParamT<T>, public MediaControlT<MediaParamT<T>> {
public:
    explicit MediaFloat(float scale = 1.0f, float offset = 0.0f) : scale(scale), offset(offset) {
        this->Attach(this);
    }
    MediaFloat(const MediaFloat& other)
        : MediaParamT<T>(other),
          MediaControlT<MediaParamT<T>>(),
          scale(other.scale),
          offset(other.offset) {
        this->Attach(this);
    }
    MediaFloat& operator=(const MediaFloat& other) {
        MediaParamT<T>::operator=(other);
        scale = other.scale;
        offset = other.offset;
        OnChange(nullptr);
        return *this;
    }
    // The control part leaves the list while the whole object is still alive.
    ~MediaFloat() override { this->Unlink(); }

    void OnChange(MediaControl*) override {
        derived = static_cast<float>(this->value) * scale + offset;
    }

    float Derived() const { return derived; }

private:
    float derived = 0.0f;
    float scale;
    float offset;
};
