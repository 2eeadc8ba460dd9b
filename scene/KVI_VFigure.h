// KVI_VFigure: the emission figures of the particle emitters, read by class name: a rectangle,
// an annular sector and a B-spline path with a lateral spread. Each gives a random point (with
// the direction a particle born there takes) or the centre of a grid cell. KVI_CustomFigure is
// the parameter that holds one figure.
#pragma once

#include "platform/d3dx9/d3dx9math.h"
#include "scene/MediaControlSet.h"
#include "scene/MediaDirection.h"
#include "scene/MediaParam.h"
#include "scene/SmartPath.h"
#include "scene/VX_IOF_Item.h"
#include "scene/VX_SafePtr.h"

class VX_IOF_Archive;

class KVI_VFigure : public VX_IOF_Item {
public:
    virtual const char* GetClassName() const = 0;
    // Adds a random point of the figure to *position and writes the direction for it.
    virtual void EmitPoint(D3DXVECTOR3* position, D3DXVECTOR3* direction, bool randomSpin) = 0;
    // Adds a random point of the figure to *position.
    virtual void RandomPoint(D3DXVECTOR3* position) = 0;
    // The centre of grid cell index (column index mod columns, row index div columns). A grid
    // without rows or columns has no cells: the result is the offset.
    virtual void GridPoint(D3DXVECTOR3* out, int index, int rows, int columns) const = 0;

    // Added to every point.
    MediaParamT<D3DXVECTOR3> offset{D3DXVECTOR3(0.0f, 0.0f, 0.0f)};

protected:
    void LoadBaseSection(VX_IOF_Archive& archive);
    void StoreBaseSection(VX_IOF_Archive& archive) const;
};

class KVI_VFigure_Rect : public KVI_VFigure {
public:
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;
    const char* GetClassName() const override { return "KVI_VFigure_Rect"; }
    // The random point relative to the origin gives the direction; at the origin a random
    // direction in the plane. With spin both turn about Y by a random angle.
    void EmitPoint(D3DXVECTOR3* position, D3DXVECTOR3* direction, bool randomSpin) override;
    // offset + (r1 width - width / 2, r2 height - height / 2, 0).
    void RandomPoint(D3DXVECTOR3* position) override;
    // Cell centres, row 0 at the lowest y.
    void GridPoint(D3DXVECTOR3* out, int index, int rows, int columns) const override;

    MediaParamT<unsigned int> width{0u};
    MediaParamT<unsigned int> height{0u};
};

class KVI_VFigure_Sector : public KVI_VFigure {
public:
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;
    const char* GetClassName() const override { return "KVI_VFigure_Sector"; }
    // A point uniform over the ring's area, at an angle spread over the width around
    // 360 - direction degrees; the direction points away from the offset.
    void EmitPoint(D3DXVECTOR3* position, D3DXVECTOR3* direction, bool randomSpin) override;
    void RandomPoint(D3DXVECTOR3* position) override;
    void GridPoint(D3DXVECTOR3* out, int index, int rows, int columns) const override;

    MediaParamT<unsigned int> innerRadius{0u};
    MediaParamT<unsigned int> outerRadius{0u};
    // The direction in degrees; its second angle is the full width of the spread in degrees.
    MediaSector sector;
};

class KVI_VFigure_BSpline : public KVI_VFigure {
public:
    KVI_VFigure_BSpline() = default;
    KVI_VFigure_BSpline(const KVI_VFigure_BSpline& other);

    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;
    const char* GetClassName() const override { return "KVI_VFigure_BSpline"; }
    // A point at a uniform distance along the path and a uniform lateral offset within the
    // spread; the spin flag is ignored.
    void EmitPoint(D3DXVECTOR3* position, D3DXVECTOR3* direction, bool randomSpin) override;
    void RandomPoint(D3DXVECTOR3* position) override;
    // The offset, whatever the cell.
    void GridPoint(D3DXVECTOR3* out, int index, int rows, int columns) const override;

    SplinePath path;
    // Neither written nor read with the figure.
    MediaParamT<unsigned int> lateralSpread{0u};
};

// The parameter holding one shared figure; a new one holds an empty rectangle.
class KVI_CustomFigure : public MediaParamT<VX_SafePtr<KVI_VFigure>> {
public:
    KVI_CustomFigure();
    // Shares the other's figure; a control set of its own.
    KVI_CustomFigure(const KVI_CustomFigure& other);
    KVI_CustomFigure& operator=(const KVI_CustomFigure&) = delete;

    // When the figure differs it is set and announced with the source; the controls of the set
    // are deleted either way.
    void SetFigure(const VX_SafePtr<KVI_VFigure>& figure, MediaControl* source);
    // A new rectangle of the two raw sizes.
    void SetRect(unsigned int width, unsigned int height);
    // A new sector: inner radius 0, the outer radius and width as given, the direction announced
    // so that its vectors follow.
    void SetSector(unsigned int direction, unsigned int width, unsigned int outerRadius);

    // The controls that would follow the figure's own parameters; owner = this parameter.
    MediaControlSet controls{this};
};
