#include "scene/MediaParam.h"

#include <algorithm>

struct MediaParam::Controls {
    using List = std::vector<MediaControl*, block_pool::Allocator<MediaControl*>>;

    void Compact() {
        list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
        hasGaps = false;
    }

    List list;
    Walk* walks = nullptr;
    bool hasGaps = false;
    VX_BLOCK_POOLED
};

// Enters an announcement and leaves it on every path, unless the parameter was destroyed by
// one of the reactions, in which case nothing of it (nor its control block) may be touched.
class MediaParam::WalkScope {
public:
    explicit WalkScope(Controls& controls) : controls(controls), walk{controls.walks, false, 0} {
        controls.walks = &walk;
    }
    ~WalkScope() {
        if (walk.parameterDestroyed) return;
        controls.walks = walk.outer;
        if (!controls.walks && controls.hasGaps) controls.Compact();
    }
    bool ParameterDestroyed() const { return walk.parameterDestroyed; }
    std::size_t& Next() { return walk.next; }

private:
    Controls& controls;
    Walk walk;
};

MediaParam::~MediaParam() {
    if (!controls) return;
    for (Walk* w = controls->walks; w; w = w->outer) w->parameterDestroyed = true;
    Controls* owned = std::exchange(controls, nullptr);
    Controls::List attached = std::move(owned->list);
    delete owned;
    for (MediaControl* control : attached)
        if (control) control->Detach();
    // A control attached by one of those being detached is told nothing either.
    delete std::exchange(controls, nullptr);
}

void MediaParam::RemoveControl(MediaControl* control) {
    if (!controls) return;
    Controls::List& list = controls->list;
    if (controls->walks) {
        for (MediaControl*& entry : list) {
            if (entry == control) {
                entry = nullptr;
                controls->hasGaps = true;
            }
        }
        return;
    }
    list.erase(std::remove(list.begin(), list.end(), control), list.end());
}

void MediaParam::NotifyChanged(MediaControl* source) {
    // Without a control block no control was ever attached, and none can be attached by a
    // reaction that never runs.
    if (!controls) return;
    Controls& block = *controls;
    WalkScope scope(block);
    // The list may grow (or gain an entry in front) during the walk: index it afresh on every
    // step.
    for (std::size_t& i = scope.Next(); i < block.list.size();) {
        MediaControl* control = block.list[i++];
        if (!control || control == source) continue;
        control->OnChange(source);
        if (scope.ParameterDestroyed()) return;
    }
}

void MediaParam::AddControl(MediaControl* control) {
    if (!controls) controls = new Controls;
    controls->list.push_back(control);
}

void MediaParam::AddControlFirst(MediaControl* control) {
    if (!controls) controls = new Controls;
    controls->list.insert(controls->list.begin(), control);
    for (Walk* w = controls->walks; w; w = w->outer) ++w->next;
}

std::size_t MediaParam::ControlCount() const {
    if (!controls) return 0;
    return static_cast<std::size_t>(std::count_if(controls->list.begin(), controls->list.end(),
                                                  [](MediaControl* c) { return c != nullptr; }));
}
