#include "scene/MediaControlSet.h"

#include <utility>

MediaControlSet::~MediaControlSet() {
    DeleteAll();
    if (deleteOwner) deleteOwner(std::exchange(owner, nullptr));
}

void MediaControlSet::DeleteAll() {
    // Taken out first: a control's destruction may reach code that binds into this set again.
    std::vector<std::unique_ptr<MediaControl>> doomed = std::move(controls);
    controls.clear();
    for (std::unique_ptr<MediaControl>& control : doomed) control.reset();
}
