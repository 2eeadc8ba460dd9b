#include "scene/MediaParam.h"

#include <algorithm>

// Enters an announcement and leaves it on every path, unless the parameter was destroyed by
// one of the reactions, in which case nothing of it may be touched any more.
class MediaParam::WalkScope {
public:
    explicit WalkScope(MediaParam& parameter) : parameter(parameter), walk{parameter.walks, false} {
        parameter.walks = &walk;
    }
    ~WalkScope() {
        if (walk.parameterDestroyed) return;
        parameter.walks = walk.outer;
        if (!parameter.walks && parameter.hasGaps) parameter.Compact();
    }
    bool ParameterDestroyed() const { return walk.parameterDestroyed; }

private:
    MediaParam& parameter;
    Walk walk;
};

MediaParam::~MediaParam() {
    for (Walk* w = walks; w; w = w->outer) w->parameterDestroyed = true;
    ControlList attached = std::move(controls);
    controls.clear();
    for (MediaControl* control : attached)
        if (control) control->Detach();
}

void MediaParam::RemoveControl(MediaControl* control) {
    if (walks) {
        for (MediaControl*& entry : controls) {
            if (entry == control) {
                entry = nullptr;
                hasGaps = true;
            }
        }
        return;
    }
    controls.erase(std::remove(controls.begin(), controls.end(), control), controls.end());
}

void MediaParam::NotifyChanged(MediaControl* source) {
    WalkScope scope(*this);
    // The list may grow during the walk: index it afresh on every step.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        MediaControl* control = controls[i];
        if (!control || control == source) continue;
        control->OnChange(source);
        if (scope.ParameterDestroyed()) return;
    }
}

void MediaParam::AddControl(MediaControl* control) { controls.push_back(control); }

std::size_t MediaParam::ControlCount() const {
    return static_cast<std::size_t>(std::count_if(controls.begin(), controls.end(),
                                                  [](MediaControl* c) { return c != nullptr; }));
}

void MediaParam::Compact() {
    controls.erase(std::remove(controls.begin(), controls.end(), nullptr), controls.end());
    hasGaps = false;
}
