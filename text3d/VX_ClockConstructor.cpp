#include "text3d/VX_ClockConstructor.h"

#include <algorithm>

#include "player/KVI_DocResManager.h"
#include "scene/VX_IOF_Archive.h"

namespace {

// The square of half side h about (cx, cy), announced edge by edge; archived centres far out
// wrap as the 32-bit edges they are stored in rather than overflow.
void SetSquare(MediaRectangle& r, int cx, int cy, int h) {
    auto plus = [](int a, int b) { return int(unsigned(a) + unsigned(b)); };
    r.left.SetValue(plus(cx, -h));
    r.right.SetValue(plus(cx, h));
    r.top.SetValue(plus(cy, -h));
    r.bottom.SetValue(plus(cy, h));
}

}  // namespace

AC_Static::AC_Static(VX_ClockConstructor* control) : control(control) {
    // The size is watched like the rectangle, through a callback that does not run when it is
    // attached: the square is only rewritten when the size changes.
    callbacks.BindCallback(control->size, &AC_Static::OnSizeAnnounced);
    callbacks.BindCallback(control->rectangle, &AC_Static::OnRectangleChanged);
    const float s = float(control->size.value);
    D3DXMatrixTranslation(&translation, float(control->rectangle.extra1.value),
                          float(control->rectangle.extra2.value), 0.0f);
    D3DXMatrixScaling(&scaling, s, s, s);
}

void AC_Static::OnSizeAnnounced() { OnSizeChanged(control->size.value); }

void AC_Static::OnSizeChanged(unsigned int size) {
    MediaRectangle& r = control->rectangle;
    SetSquare(r, r.extra1.value, r.extra2.value, int(size / 2));
    const float s = float(size);
    D3DXMatrixScaling(&scaling, s, s, s);
}

void AC_Static::OnRectangleChanged() {
    MediaRectangle& r = control->rectangle;
    SetSquare(r, r.extra1.value, r.extra2.value, int(control->size.value / 2));
    D3DXMatrixTranslation(&translation, float(r.extra1.value), float(r.extra2.value), 0.0f);
}

void AC_Static::Animate(VX_Frame& frame) {
    D3DXMATRIX scaled;
    D3DXMatrixMultiply(&scaled, &scaling, &frame.local);
    D3DXMatrixMultiply(&frame.world, &scaled, &translation);
}

VX_ClockConstructor::VX_ClockConstructor() : handsImage(72, u"common_res.dll") {
    const DocView& doc = GetCurrentDocView();
    rectangle.extra1.value = doc.sceneWidth / 2;
    rectangle.extra2.value = doc.sceneHeight / 2;
    meshLink = VX_MeshFile(70, u"common_res.dll");
    imageLink = VX_ImageFileLink(71, u"common_res.dll");
    size.SetValue(400u);
    callbacks.BindCallback(imageLink, &VX_ClockConstructor::OnDialImageChanged);
}

VX_ClockConstructor::VX_ClockConstructor(const VX_ClockConstructor& other)
    : VX_3D_Obj_Ctrl(other), rectangle(other.rectangle), handsImage(other.handsImage) {
    callbacks.BindCallback(imageLink, &VX_ClockConstructor::OnDialImageChanged);
}

QuadGeometry VX_ClockConstructor::GetViewQuad() const {
    QuadGeometry quad;
    quad.Reset();
    const float l = float(rectangle.left.value), r = float(rectangle.right.value);
    const float t = float(rectangle.top.value), b = float(rectangle.bottom.value);
    const float corners[4][2] = {{l, b}, {l, t}, {r, b}, {r, t}};
    for (int i = 0; i < 4; ++i) {
        quad.corners[i].x = corners[i][0];
        quad.corners[i].y = corners[i][1];
    }
    return quad;
}

void VX_ClockConstructor::SetupMeshParts(std::vector<MeshPart>& made) {
    made.clear();
    made.resize(2);
    BindMeshPart(made[0], meshLink, imageLink);
    BindMeshPart(made[1], meshLink, handsImage);
    made[0].twoSided = made[1].twoSided = 1;
    parts = &made;
}

void VX_ClockConstructor::OnDialImageChanged() {
    if (parts && !parts->empty()) BindMeshPart((*parts)[0], meshLink, imageLink);
}

void VX_ClockConstructor::AttachFrames(std::list<VX_Frame*>& frames,
                                       std::vector<MeshPart>& made) {
    AttachRootsAndChildren(frames, made);
}

double VX_ClockConstructor::InstanceUnits(const std::vector<MeshPart>& parts) const {
    // The plane is scaled to the size's square for the dial; the hands are a hundredth of it
    // wide and 0.3 and 0.38 of it long.
    const SceneSize stage = CurrentSceneSize();
    const double side = double(size.value);
    const double square = std::min(side * side, double(stage.w) * double(stage.h));
    const double pixels = 2.0 * square * (1.0 + 0.01 * (0.3 + 0.38));
    // Both faces of one dial and of two hands.
    double vertices = 0.0;
    for (std::size_t i = 0; i < parts.size() && i < 2; ++i)
        vertices += 2.0 * double(i + 1) * parts[i].mesh.vertices.vertexCount;
    return ShowAllowance::ItemUnits(pixels, vertices);
}

VX_Frame* VX_ClockConstructor::BuildFrameTree() {
    auto dial = std::make_unique<VX_Frame>();
    D3DXMATRIX scaling, turn;
    D3DXMatrixScaling(&scaling, 0.01f, 0.01f, 0.01f);
    D3DXMatrixRotationX(&turn, 3.1415927f / 2.0f);
    D3DXMatrixMultiply(&dial->local, &scaling, &turn);
    dial->SetAnimation(std::make_unique<AC_Static>(this));
    // The hands: a hundredth of the plane wide, 0.3 and 0.38 of it long, pushed out from the
    // centre by 10 and 13 so that their tails stick out a little past it.
    struct Hand {
        bool hour;
        float length, offset;
    };
    for (const Hand& h : {Hand{true, 0.3f, 10.0f}, Hand{false, 0.38f, 13.0f}}) {
        auto hand = std::make_unique<VX_Frame>();
        D3DXMATRIX shift;
        D3DXMatrixScaling(&scaling, 0.01f, 1.0f, h.length);
        D3DXMatrixTranslation(&shift, 0.0f, 0.0f, h.offset);
        D3DXMatrixMultiply(&hand->local, &scaling, &shift);
        hand->SetAnimation(std::make_unique<AC_ClockArrow>(h.hour));
        dial->AddChild(hand.release());
    }
    return dial.release();
}

bool VX_ClockConstructor::Load(VX_IOF_Archive& archive, int) {
    ReadMediaRectangle(archive, rectangle);
    archive.ReadImageFileLink(handsImage);
    if (archive.Failed()) return false;
    return VX_3D_Obj_Ctrl::Load(archive, archive.ReadSectionHeader());
}
