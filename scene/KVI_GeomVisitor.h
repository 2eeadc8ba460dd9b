// KVI_GeomVisitor: one operation per control-point and 2D-shape class, so a caller can work on
// the concrete class of a point or shape it holds through its base; each answers false unless a
// visitor overrides it.
#pragma once

class DX_SmartPnt;
class DX_BSplinePnt;
class KVI_CornerBSplinePnt;
class KVI_VGeom2D_Sector;
class KVI_VGeom2D_Rect;
class KVI_VGeom2D_CubicSpline;
class KVI_VGeom2D_Polyline;
class KVI_VGeom2D_BSpline;

class KVI_GeomVisitor {
public:
    virtual ~KVI_GeomVisitor() = default;

    virtual bool VisitCornerPoint(KVI_CornerBSplinePnt&) { return false; }
    virtual bool VisitBSplinePoint(DX_BSplinePnt&) { return false; }
    virtual bool VisitPoint(DX_SmartPnt&) { return false; }
    virtual bool VisitSector(KVI_VGeom2D_Sector&) { return false; }
    virtual bool VisitRect(KVI_VGeom2D_Rect&) { return false; }
    virtual bool VisitCubicSpline(KVI_VGeom2D_CubicSpline&) { return false; }
    virtual bool VisitPolyline(KVI_VGeom2D_Polyline&) { return false; }
    virtual bool VisitBSpline(KVI_VGeom2D_BSpline&) { return false; }
};
