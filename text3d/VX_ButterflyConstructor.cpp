/*
 * Each butterfly is flown by a small simulation stepped with the control's view clock: speeds and
 * angles creep toward targets, which random decisions and the view's edges replace. The animator
 * on the body frame builds the body's matrix, writes the matrices and flags that the wing
 * animators merely apply, then advances the values for the next frame. It keeps a plain pointer to
 * the control, which supplies clock, edges and size and so must outlive the frames.
 */
#include "text3d/VX_ButterflyConstructor.h"

#include <cmath>

#include "platform/win32/crt_random.h"
#include "scene/VX_IOF_Archive.h"

namespace {

constexpr float Radians = 6.2831855f / 360.0f;

// world := a x world: a is applied first.
void Before(D3DXMATRIX& world, const D3DXMATRIX& a) {
    // Later calls act earlier on a vertex, so Animate reads from the outermost transform inward.
    const D3DXMATRIX w = world;
    D3DXMatrixMultiply(&world, &a, &w);
}

float Sign(float v, float reference) { return reference < 0.0f ? -std::fabs(v) : std::fabs(v); }

}  // namespace

void AC_ButterflyWing::Animate(VX_Frame& frame) {
    D3DXMatrixMultiply(&frame.world, &frame.local, &matrix);
    frame.visible = flag;
}

void ApproachValue::SetTarget(float value) {
    target = value;
    if (target != current) rate = Sign(rate, target - current);
}

void ApproachValue::SetRate(float magnitude) {
    rate = target != current ? Sign(magnitude, target - current) : magnitude;
}

// Relies on the rate's sign pointing at the target, so code that writes target directly has to
// call SetRate after it. From 50 toward 100 at 250 a second, a step of 0.25 would reach 112.5; the
// two differences then have opposite signs and the value lands on 100.
void ApproachValue::Step(float dt) {
    if (current == target) return;
    const float next = current + rate * dt;
    // Passing the target (or landing on it) stops there.
    current = (target - current) * (target - next) <= 0.0f ? target : next;
}

AC_Butterfly::AC_Butterfly(VX_ButterflyConstructor* control) : control(control) {
    // Ownership moves on through TakeWing, but the plain pointers stay because Animate writes
    // through them, so the wing animators must live as long as this one runs.
    for (int i = 0; i < 2; ++i) {
        ownedWings[i] = std::make_unique<AC_ButterflyWing>();
        wings[i] = ownedWings[i].get();
    }
    const D3DXVECTOR3 start = control->RandomPointInView();
    x = start.x;
    y = start.y;
    heading.current = heading.target = RandUnit() * 360.0f;
    D3DXMatrixRotationX(&tilt, 0.174533f);
    D3DXMatrixScaling(&mirror, -1.0f, 1.0f, 1.0f);
    callbacks.BindValue(control->size, &AC_Butterfly::OnSizeChanged);
}

std::unique_ptr<AC_ButterflyWing> AC_Butterfly::TakeWing(int i) { return std::move(ownedWings[i]); }

void AC_Butterfly::OnSizeChanged(unsigned int size) {
    const float s = float(size) / 100.0f;
    D3DXMatrixScaling(&sizeMatrix, s, s, s);
}

void AC_Butterfly::Approach() {
    const float step = control->viewStep;
    vertical.Step(step);
    bank.Step(step);
    heading.Step(step);
    forward.Step(step);
}

void AC_Butterfly::KeepInView() {
    const SceneSize scene = CurrentSceneSize();
    // y grows downward: a butterfly too high is set to glide and sink at 100, one too low to beat
    // its wings and climb at 190.
    if (y < scene.h * control->topFraction) {
        desiredState = 1;
        vertical.SetTarget(100.0f);
    } else if (y > scene.h * control->bottomFraction) {
        desiredState = 0;
        vertical.SetTarget(-190.0f);
    }
    float turnTo;
    if (x < scene.w * control->leftFraction)
        turnTo = 0.0f;
    else if (x > scene.w * control->rightFraction)
        turnTo = -180.0f;
    else
        return;
    // Headings are not wrapped: from 170 the turn to -180 runs 350 degrees down through 0. SetRate
    // comes second because it takes its sign from the new target.
    heading.target = turnTo;
    heading.SetRate(350.0f);
    forward.SetTarget(300.0f);
}

void AC_Butterfly::Animate(VX_Frame& frame) {
    const float step = control->viewStep;
    D3DXMATRIX m;
    D3DXMATRIX world = frame.local;
    Before(world, *D3DXMatrixRotationY(&m, heading.current * Radians));
    // Banking into the turn.
    const float off = heading.current - heading.target;
    if (off < -5.0f)
        bank.SetTarget(25.0f);
    else if (off > 5.0f)
        bank.SetTarget(-25.0f);
    // The slower, the more the nose rises.
    if (forward.current < 100.0f)
        Before(world, *D3DXMatrixRotationX(&m, (1.0f - forward.current / 100.0f) * 15.0f * Radians));
    Before(world, tilt);
    Before(world, *D3DXMatrixRotationZ(&m, bank.current * Radians));
    // During a long turn the test above sets 25 again on the next frame, so with a step of 0.02
    // the bank alternates between 25 and 24; after the turn it sinks back to level.
    if (bank.Reached()) bank.SetTarget(0.0f);
    // The wing beat, and the body bobbing with it.
    flapAngle += step * 7.0f * flapSpeed;
    // The beat is uneven: 100 raises the angle at 700 degrees a second, -160 lowers it at 1120.
    if (flapAngle > flapUpper) flapSpeed = -160.0f;
    if (flapAngle < flapLower) flapSpeed = 100.0f;
    Before(world, *D3DXMatrixTranslation(&m, 0.0f, flapAngle * -3.0f / 45.0f, 0.0f));
    D3DXMatrixRotationZ(&wings[0]->matrix, flapAngle * Radians);
    // The second wing is the first reflected in x. That reverses its winding, so its flag takes
    // the opposite sign test.
    D3DXMatrixMultiply(&wings[1]->matrix, &wings[0]->matrix, &mirror);
    wings[0]->flag = flapAngle > 0.0f ? 1 : 0;
    wings[1]->flag = flapAngle < 0.0f ? 1 : 0;
    // Forward along the heading (the depth it would take is dropped), up or down by the
    // vertical speed.
    D3DXVECTOR3 ahead(forward.current, 0.0f, 0.0f), v;
    // At heading 60 a forward speed of 300 moves the butterfly only 150 a second across the view.
    D3DXVec3TransformCoord(&v, &ahead, D3DXMatrixRotationY(&m, heading.current * Radians));
    x += v.x * step;
    y += vertical.current * step;
    z = 0.0f;
    const D3DXMATRIX placed = world;
    // Multiplied on the right, unlike the others, so the position is neither scaled nor turned by
    // them.
    D3DXMatrixMultiply(&world, &placed, D3DXMatrixTranslation(&m, x, y, 0.0f));
    // Targets set after this call take effect in the next frame's step.
    Approach();
    KeepInView();
    if (desiredState != state) {
        if (desiredState == 1) {
            // A glide waits until the wings are low enough.
            flapUpper = 0.0f;
            // Below -27.5 the beat speed drops to a hundredth, downward: 160 becomes -1.6, about
            // 11 degrees a second, so the wings seem held. Until then the beat goes on and no
            // random decision is made, as the states differ.
            if (flapAngle < flapLower * 0.5f) {
                state = 1;
                flapSpeed = std::fabs(flapSpeed) / -100.0f;
            }
        } else {
            flapUpper = -flapLower;
            state = 0;
            flapSpeed = forward.current > 20.0f
                            ? RandUnit() * (forward.current / 3.0f + 110.0f) - 160.0f
                            : 160.0f;
        }
    } else if (control->viewTotal - lastDecision > 0.25f) {
        // Cases 3 and 4 share the default, so two draws in five may start a turn, but only while
        // the wings beat and the last turn is done.
        switch (platform::Rand() % 5) {
        case 0:
            desiredState = 0;
            vertical.SetTarget(RandUnit() * 190.0f - 190.0f);
            break;
        case 1:
            desiredState = 1;
            vertical.SetTarget(RandUnit() * 50.0f + 100.0f);
            break;
        case 2:
            desiredState = 0;
            forward.SetTarget(RandUnit() * 325.0f - 25.0f);
            break;
        default:
            if (state == 0 && heading.Reached()) {
                const bool odd = (platform::Rand() & 1) != 0;
                const float rate = RandUnit() * 300.0f + 50.0f;
                // Draws from 0 to 1 give -25 to 25 (rightward) or 155 to 205 (leftward), so a turn
                // ends mostly across the view rather than into its depth.
                heading.target = odd ? RandUnit() * 50.0f - 25.0f : RandUnit() * 50.0f + 155.0f;
                heading.SetRate(rate);
            }
            break;
        }
        lastDecision = control->viewTotal;
    }
    // Acts first on the vertices, so the bob's distance does not grow with the size.
    Before(world, sizeMatrix);
    frame.world = world;
}

VX_ButterflyConstructor::VX_ButterflyConstructor()
    : bodyImage(6, u"common_res.dll"), bodyMesh(68, u"common_res.dll") {
    meshLink = VX_MeshFile(69, u"common_res.dll");
    flag = true;
    size.SetValue(100u);
}

VX_ButterflyConstructor::VX_ButterflyConstructor(const VX_ButterflyConstructor& other)
    : VX_3D_Obj_Ctrl(other),
      bodyImage(other.bodyImage),
      bodyMesh(other.bodyMesh),
      valueA(other.valueA),
      valueB(other.valueB),
      wingScale(other.wingScale) {}

void VX_ButterflyConstructor::SetupMeshParts(std::vector<MeshPart>& parts) {
    parts.clear();
    parts.resize(2);
    BindMeshPart(parts[0], bodyMesh, bodyImage);
    BindMeshPart(parts[1], meshLink, imageLink);
    parts[1].twoSided = 1;
}

void VX_ButterflyConstructor::AttachFrames(std::list<VX_Frame*>& frames,
                                           std::vector<MeshPart>& parts) {
    AttachRootsAndChildren(frames, parts);
}

VX_Frame* VX_ButterflyConstructor::BuildFrameTree() {
    auto root = std::make_unique<VX_Frame>();
    D3DXMATRIX scaling, turn;
    D3DXMatrixScaling(&scaling, 0.5f, 0.5f, 0.5f);
    D3DXMatrixRotationY(&turn, 3.1415927f / 2.0f);
    D3DXMatrixMultiply(&root->local, &scaling, &turn);
    auto flight = std::make_unique<AC_Butterfly>(this);
    for (int i = 0; i < 2; ++i) {
        auto wing = std::make_unique<VX_Frame>();
        D3DXMatrixScaling(&wing->local, wingScale, wingScale, wingScale);
        // Must happen before flight is moved into the root below; each wing can be taken once.
        wing->SetAnimation(flight->TakeWing(i));
        root->AddChild(wing.release());
    }
    root->SetAnimation(std::move(flight));
    return root.release();
}

double VX_ButterflyConstructor::InstanceUnits(const std::vector<MeshPart>& parts) const {
    if (parts.size() < 2) return VX_3D_Obj_Ctrl::InstanceUnits(parts);
    // The frame tree halves the meshes; the size is a percentage; the wings scale on their own.
    const double scale = 0.5 * double(size.value) / 100.0;
    const VX_IndexedMesh<MeshPartVertex>& body = parts[0].mesh;
    const VX_IndexedMesh<MeshPartVertex>& wing = parts[1].mesh;
    const double pixels = MeshPixels(body.nodeData[0] * scale) +
                          2.0 * MeshPixels(wing.nodeData[0] * scale * std::fabs(wingScale), 2);
    // One body and two wings of two faces each: 200 and 50 vertices give 400.
    const double vertices = double(body.vertices.vertexCount) + 4.0 * wing.vertices.vertexCount;
    return ShowAllowance::ItemUnits(pixels, vertices);
}

bool VX_ButterflyConstructor::Load(VX_IOF_Archive& archive, int version) {
    archive.ReadImageFileLink(bodyImage);
    archive.ReadFileLink(bodyMesh);
    valueA.SetValue(archive.ReadUInt());
    valueB.SetValue(archive.ReadUInt());
    // Version 1 has no wing scale, and reading one would shift every later read; the default of 1
    // stays.
    if (version > 1) wingScale = archive.ReadFloat();
    if (archive.Failed()) return false;
    return VX_3D_Obj_Ctrl::Load(archive, archive.ReadSectionHeader());
}
