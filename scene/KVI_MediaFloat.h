// KVI_MediaFloat: a float parameter that steps by one on the commands 0 (up) and 1 (down).
#pragma once

#include "scene/MediaParam.h"

class KVI_MediaFloat : public MediaParamT<float> {
public:
    using MediaParamT<float>::MediaParamT;

    // Any other command does nothing; a changed value is announced with the given source.
    void ApplyCommand(std::uint32_t command, MediaControl* source) override {
        float stepped = value;
        if (command == 0) {
            stepped += 1.0f;
        } else if (command == 1) {
            stepped -= 1.0f;
        } else {
            return;
        }
        SetValue(stepped, source);
    }
};
