// TargetAccount: what one object's own render-target textures hold of the show's allowance.
// A glow's blur pair, a ribbon's multiply surface and a blur effect's targets are as large as
// the view and are written and read every frame the object draws: a scene of many glowing
// objects would otherwise hold gigabytes and fill the picture many times a frame. An object
// asks before it makes them and, when the show has no room, goes without, drawing as it does
// when the device refuses them. It counts among the allowance's objects only while it holds
// textures, so objects that never make any do not thin the others' shares.
#pragma once

#include <optional>

#include "scene/ShowAllowance.h"

class TargetAccount {
public:
    TargetAccount() = default;
    // A copy holds nothing: the textures stay with the original.
    TargetAccount(const TargetAccount&) {}
    TargetAccount& operator=(const TargetAccount&) { return *this; }

    // The units textures of `pixels` pixels in all cost: each pixel written and read once a
    // frame.
    static double Units(double pixels);
    // Whether textures of `pixels` pixels in all may be made now, in place of what is held;
    // they count as held from now on, until Release.
    bool Take(double pixels);
    void Release() { account.reset(); }
    bool Holds() const { return account && account->Held() != 0; }
    // Whether the passes of an object that fill the stage `fills` times a frame (written and
    // read) are held: taken on the first call with room, kept from then on. The stage is the
    // current view state's, or the back buffer when no stage is known.
    bool HoldsStageFills(double fills);

private:
    std::optional<ShowAllowance::Account> account;
};
