/*
 * Turns a back-buffer pixel into scene coordinates in two steps, first through the picture quad
 * and then backwards through the scene transform.
 */
#include "player/DocView.h"

#include "player/SceneTransform.h"
#include "player/ViewState.h"

D3DXVECTOR3 DocView::ScreenToScene(float x, float y, float z) const {
    static const SceneTransform constructed;
    const ViewState* view = GetCurrentViewState();
    const SceneTransform& t = view && view->sceneTransform ? *view->sceneTransform : constructed;
    const QuadCorner& c0 = quad.corners[QuadGeometry::BottomLeft];
    const QuadCorner& c1 = quad.corners[QuadGeometry::TopLeft];
    const QuadCorner& c2 = quad.corners[QuadGeometry::BottomRight];
    const QuadCorner& c3 = quad.corners[QuadGeometry::TopRight];
    const float across = c3.x - c0.x;
    const float down = c2.y - c1.y;
    // With a quad from x 100 to 500 and a scene 800 wide, pixel 300 gives 800 * 200 / 400 = 400.
    const float sx = across != 0.0f ? float(sceneWidth) * (x - c0.x) / across : 0.0f;
    const float sy = down != 0.0f ? float(sceneHeight) * (y - c1.y) / down : 0.0f;
    const float d = t.divisor;
    // With divisor 2, inverse scale 2, offset 100 and no extra offset, 400 becomes 400 * 1 - 50 =
    // 350.
    return D3DXVECTOR3(sx * (t.inverseScaleX / d) - (t.offsetX / d + t.extraOffsetX),
                       sy * (t.inverseScaleY / d) - (t.offsetY / d + t.extraOffsetY), z);
}
