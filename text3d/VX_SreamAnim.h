// The stream animators of the 3D objects in 2D: VX_SreamAnim moves a copy along the stream
// direction with its own speed and sideways drift and brings it back in at the opposite edge
// of the view; VX_LeafFallAnim adds a tumbling spin and a pendulum sway. StreamAnimParams
// holds what all the copies of one object share.
#pragma once

#include "platform/d3dx9/d3dx9math.h"
#include "scene/MediaParam.h"
#include "scene/VX_AnimationBase.h"
#include "scene/VX_Frame.h"

// A stream angle in degrees with its direction d = (cos a, -sin a) and perpendicular p (the
// direction of a + 90), so a positive angle turns counter-clockwise on the screen.
struct StreamDirection {
    void SetAngle(unsigned int degrees);

    unsigned int angle = 0;
    D3DXVECTOR4 direction{1.0f, 0.0f, 0.0f, 0.0f};
    D3DXVECTOR4 perpendicular{0.0f, -1.0f, 0.0f, 0.0f};
};

struct StreamAnimParams {
    // Diameter of a copy in scene units; half of it is the wrap margin.
    MediaParamT<unsigned int> size{0u};
    StreamDirection direction;
    MediaParamT<unsigned int> speed{50u};
    // Strength of the sideways drift and of the sway.
    MediaParamT<unsigned int> spread{0u};
    // How often the drift is drawn again (0: never).
    MediaParamT<unsigned int> changeRate{0u};
    // Tumbling speed factor.
    MediaParamT<unsigned int> spin{100u};
};

// The clock every stream animator reads: the running time of the object whose copies are
// being animated, written by that object just before.
float& StreamClock();

class VX_SreamAnim : public VX_AnimationBase {
public:
    // A random place in the current view, drift and speed factor (four draws).
    explicit VX_SreamAnim(const StreamAnimParams* params);

    void Animate(VX_Frame& frame) override;

    float x = 0.0f, y = 0.0f;
    float drift = 0.0f;
    float lastDriftChange = 0.0f;
    float speedFactor = 0.0f;
    float lastTime = 0.0f;
    float step = 0.0f;

protected:
    const StreamAnimParams* params;
};

class VX_LeafFallAnim final : public VX_SreamAnim {
public:
    // The stream animator's draws, then the three spins and the two sways.
    explicit VX_LeafFallAnim(const StreamAnimParams* params);

    // Moves along the stream, turns, and writes the frame's world matrix.
    void Animate(VX_Frame& frame) override;

    // About x, y and z: rate and angle in degrees.
    float spinRate[3] = {0, 0, 0};
    float spinAngle[3] = {0, 0, 0};
    // About y, then x: amplitude and angle in degrees.
    float swayAmplitude[2] = {0, 0};
    float swayAngle[2] = {0, 0};
};
