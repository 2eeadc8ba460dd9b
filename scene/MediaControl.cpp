/*
 * Joins and leaves a parameter's control list; because leaving comes first, relinking to the same
 * parameter moves the control to the end.
 */
#include "scene/MediaControl.h"

#include "scene/MediaParam.h"

MediaControlLink::~MediaControlLink() { Unlink(); }

void MediaControlLink::Link(MediaParam* parameter) {
    if (linked) linked->RemoveControl(this);
    linked = parameter;
    if (linked) linked->AddControl(this);
}

void MediaControlLink::Unlink() {
    if (linked) linked->RemoveControl(this);
    linked = nullptr;
}
