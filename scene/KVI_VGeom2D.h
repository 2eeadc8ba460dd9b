// KVI_VGeom2D: the 2D shapes particle-system nodes emit into or move along, read by class name:
// the figures (a rectangle and an annular sector, with containment, border exits and random
// directions) and the curves (B-spline, polyline and cubic spline defined by nodes).
// KVI_SmartGeom<T> is the parameter that holds one shape.
#pragma once

#include <vector>

#include "platform/d3dx9/d3dx9math.h"
#include "scene/KVI_SmartAngle.h"
#include "scene/KVI_SmartCurve.h"
#include "scene/MediaControlSet.h"
#include "scene/MediaParam.h"
#include "scene/UINTSclaleTo.h"
#include "scene/VX_IOF_Item.h"
#include "scene/VX_SafePtr.h"

class KVI_GeomVisitor;
class VX_IOF_Archive;

class KVI_VGeom2D : public VX_IOF_Item {
public:
    virtual const char* GetClassName() const = 0;
    // A new shape of the same class with copied values.
    virtual KVI_VGeom2D* Clone() const = 0;
    // Appends a straight two-point line; only the B-spline shape does (true).
    virtual bool SetLine(float x0, float y0, float z0, float x1, float y1, float z1);
    // The point at fractions u, v of a figure, or at fraction u of a curve's length with lateral
    // offset v.
    virtual bool PointAt(float u, float v, D3DXVECTOR3* position, D3DXVECTOR3* direction) const = 0;
    virtual bool Accept(KVI_GeomVisitor& visitor);

    // Binds callback controls of the set, calling the owner's method on every change of the
    // shape's position and of its two size parameters (figures only); the set owns them. O is
    // the type the set's owner was set with (by default the method's class).
    template <class O = void, class T>
    void Subscribe(MediaControlSet& set, void (T::*callback)()) {
        for (MediaParam* parameter : SubscribedParameters())
            set.BindCallback<O>(*parameter, callback);
    }

protected:
    virtual std::vector<MediaParam*> SubscribedParameters() { return {}; }
};

class KVI_VGeom2D_Figure : public KVI_VGeom2D {
public:
    virtual bool Contains(const D3DXVECTOR3& point) const = 0;
    // Where a ray from a point inside leaves the border; false for a point outside.
    virtual bool BorderExit(const D3DXVECTOR3& point, const D3DXVECTOR3& direction,
                            D3DXVECTOR3* exit) const = 0;
    // A unit vector at a uniform angle in the plane: (cos a, -sin a, 0), one draw.
    virtual D3DXVECTOR3 RandomDirection() const;

    // The centre.
    MediaParamT<D3DXVECTOR3> position{D3DXVECTOR3(0.0f, 0.0f, 0.0f)};

protected:
    void LoadFigureSection(VX_IOF_Archive& archive);
    void StoreFigureSection(VX_IOF_Archive& archive) const;
};

class KVI_VGeom2D_Rect : public KVI_VGeom2D_Figure {
public:
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;
    const char* GetClassName() const override { return "KVI_VGeom2D_Rect"; }
    KVI_VGeom2D* Clone() const override { return new KVI_VGeom2D_Rect(*this); }
    // position + ((u - 0.5) width, (v - 0.5) height, 0); the direction is not written.
    bool PointAt(float u, float v, D3DXVECTOR3* position, D3DXVECTOR3* direction) const override;
    bool Accept(KVI_GeomVisitor& visitor) override;
    // Edges inside.
    bool Contains(const D3DXVECTOR3& point) const override;
    bool BorderExit(const D3DXVECTOR3& point, const D3DXVECTOR3& direction,
                    D3DXVECTOR3* exit) const override;

    MediaParamT<unsigned int> width{600u};
    MediaParamT<unsigned int> height{400u};

protected:
    std::vector<MediaParam*> SubscribedParameters() override {
        return {&position, &width, &height};
    }
};

class KVI_VGeom2D_Sector : public KVI_VGeom2D_Figure {
public:
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;
    const char* GetClassName() const override { return "KVI_VGeom2D_Sector"; }
    KVI_VGeom2D* Clone() const override { return new KVI_VGeom2D_Sector(*this); }
    // The ring point at radius radius + (inner - radius) u and angle from direction + span / 2
    // (v = 0) to direction - span / 2 (v = 1), turning clockwise on screen.
    bool PointAt(float u, float v, D3DXVECTOR3* position, D3DXVECTOR3* direction) const override;
    bool Accept(KVI_GeomVisitor& visitor) override;
    // A sector contains nothing and has no border to leave.
    bool Contains(const D3DXVECTOR3&) const override { return false; }
    bool BorderExit(const D3DXVECTOR3&, const D3DXVECTOR3&, D3DXVECTOR3*) const override {
        return false;
    }

    MediaParamT<unsigned int> radius{400u};
    MediaParamT<unsigned int> innerRadius{0u};
    KVI_SmartAngle direction;
    KVI_Angle span{360u};

protected:
    std::vector<MediaParam*> SubscribedParameters() override {
        return {&position, &radius, &innerRadius};
    }
};

class KVI_VGeom2D_Curve : public KVI_VGeom2D {
public:
    // A new curve shape by class name, holding a copy of this shape's nodes when both are defined
    // by nodes (its samples not rebuilt); an empty holder for a name that is not a curve shape.
    virtual VX_SafePtr<KVI_VGeom2D_Curve> CreateByName(const char* name) const;
    virtual float GetLength() const { return curve->GetLength(); }
    virtual bool GetPosition(float distance, float lateral, D3DXVECTOR3* position,
                             D3DXVECTOR3* direction) const {
        return curve->GetPosition(distance, lateral, position, direction);
    }
    // The point at distance GetLength() * u with lateral offset `lateral`.
    bool PointAt(float u, float lateral, D3DXVECTOR3* position,
                 D3DXVECTOR3* direction) const override;

    // Stored, copied and archived with the shape; no operation uses it.
    MediaParamT<unsigned int> curveParameter{0u};
    // The shape's own inner curve, also in clones.
    KVI_Curve* curve = nullptr;

protected:
    void LoadCurveSection(VX_IOF_Archive& archive);
    void StoreCurveSection(VX_IOF_Archive& archive) const;
};

class KVI_VGeom2D_NodeDefined : public KVI_VGeom2D_Curve {
public:
    // Node i, or null past the last.
    virtual DX_BSplinePnt* GetNodePoint(int index) const = 0;
    // Appends a copy of the point (null is ignored), selected and announced by the inner curve.
    virtual void AddNodePoint(const DX_BSplinePnt* point) = 0;

    VX_SafePtr<KVI_VGeom2D_Curve> CreateByName(const char* name) const override;
};

class KVI_VGeom2D_BSpline : public KVI_VGeom2D_NodeDefined {
public:
    KVI_VGeom2D_BSpline() { curve = &inner; }
    KVI_VGeom2D_BSpline(const KVI_VGeom2D_BSpline& other);

    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;
    const char* GetClassName() const override { return "KVI_VGeom2D_BSpline"; }
    KVI_VGeom2D* Clone() const override { return new KVI_VGeom2D_BSpline(*this); }
    // Appends (x0, y0, 0) with out handle 0.3 (p1 - p0) and (x1, y1, 0) with in handle
    // -0.3 (p1 - p0), then rebuilds the samples.
    bool SetLine(float x0, float y0, float z0, float x1, float y1, float z1) override;
    bool Accept(KVI_GeomVisitor& visitor) override;
    DX_BSplinePnt* GetNodePoint(int index) const override;
    void AddNodePoint(const DX_BSplinePnt* point) override;

    KVI_SmartBSpline inner;
};

class KVI_VGeom2D_Polyline : public KVI_VGeom2D_NodeDefined {
public:
    KVI_VGeom2D_Polyline() { curve = &inner; }
    KVI_VGeom2D_Polyline(const KVI_VGeom2D_Polyline& other);

    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;
    const char* GetClassName() const override { return "KVI_VGeom2D_Polyline"; }
    KVI_VGeom2D* Clone() const override { return new KVI_VGeom2D_Polyline(*this); }
    bool Accept(KVI_GeomVisitor& visitor) override;
    DX_BSplinePnt* GetNodePoint(int index) const override;
    void AddNodePoint(const DX_BSplinePnt* point) override;

    KVI_SmartPolyline inner;
};

class KVI_VGeom2D_CubicSpline : public KVI_VGeom2D_NodeDefined {
public:
    KVI_VGeom2D_CubicSpline() { curve = &inner; }
    KVI_VGeom2D_CubicSpline(const KVI_VGeom2D_CubicSpline& other);

    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;
    const char* GetClassName() const override { return "KVI_VGeom2D_CubicSpline"; }
    KVI_VGeom2D* Clone() const override { return new KVI_VGeom2D_CubicSpline(*this); }
    bool Accept(KVI_GeomVisitor& visitor) override;
    DX_BSplinePnt* GetNodePoint(int index) const override;
    void AddNodePoint(const DX_BSplinePnt* point) override;

    KVI_SmartCubicSpline inner;
};

// A parameter holding one shared shape; empty by default. A copy holds a clone of the shape.
template <class T>
class KVI_SmartGeom : public MediaParamT<VX_SafePtr<T>> {
public:
    KVI_SmartGeom() : MediaParamT<VX_SafePtr<T>>(VX_SafePtr<T>(nullptr)) {}
    KVI_SmartGeom(const KVI_SmartGeom& other) : KVI_SmartGeom() {
        if (T* shape = other.value.Get())
            this->AssignValue(VX_SafePtr<T>(static_cast<T*>(shape->Clone())));
    }
    KVI_SmartGeom& operator=(const KVI_SmartGeom&) = delete;
};
