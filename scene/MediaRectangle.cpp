/*
 * Tests window points against integer edges and moves a rectangle's six integers to and from an
 * archive.
 */
#include "scene/MediaRectangle.h"

#include "scene/RenderContext.h"
#include "scene/VX_IOF_Archive.h"

bool MediaRectangle::HitTest(float x, float y) const {
    const RenderContext* view = GetRenderContext();
    if (!view) return false;
    D3DXVECTOR4 v(x, y, 0, 1);
    D3DXVec4Transform(&v, &v, &view->inverseView);
    D3DXVec4Transform(&v, &v, &view->inverseWorld);
    // The edges themselves count as inside: left 0 and right 10 accept both 0 and 10, while left
    // above right hits nothing.
    return static_cast<float>(left.value) <= v.x && v.x <= static_cast<float>(right.value) &&
           static_cast<float>(top.value) <= v.y && v.y <= static_cast<float>(bottom.value);
}

void ReadMediaRectangle(VX_IOF_Archive& archive, MediaRectangle& rect) {
    // Direct stores skip the announcement, so the undo copy of an edge keeps its earlier value.
    rect.left.value = archive.ReadLong();
    rect.right.value = archive.ReadLong();
    rect.top.value = archive.ReadLong();
    rect.bottom.value = archive.ReadLong();
    rect.extra1.value = archive.ReadLong();
    rect.extra2.value = archive.ReadLong();
}

void WriteMediaRectangle(VX_IOF_Archive& archive, const MediaRectangle& rect) {
    // The casts give the list one element type, since the edges are MediaParamT; the order must
    // match ReadMediaRectangle.
    for (const MediaParamTB<int>* part :
         {static_cast<const MediaParamTB<int>*>(&rect.left),
          static_cast<const MediaParamTB<int>*>(&rect.right),
          static_cast<const MediaParamTB<int>*>(&rect.top),
          static_cast<const MediaParamTB<int>*>(&rect.bottom), &rect.extra1, &rect.extra2})
        archive.Stream()->WriteLong(&part->value);
}
