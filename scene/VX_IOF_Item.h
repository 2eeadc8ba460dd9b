// VX_IOF_Item: root of every class an archive can hold; KVI_IOF_Item: root of the
// particle engine's archive items (the return type of the particle-item registry).
#pragma once

class VX_IOF_Archive;

class VX_IOF_Item {
public:
    virtual ~VX_IOF_Item() = default;
    // Writes the object in the layout its load reads (the player's stream discards writes).
    virtual void Store(VX_IOF_Archive& archive) const = 0;
};

class KVI_IOF_Item : public VX_IOF_Item {};
