// The particle engine's field writers give archives that the readers load into the values
// written.
#include <gtest/gtest.h>

#include "particles/engine/KVI_PSGeometry_Direct.h"
#include "particles/engine/KVI_PSGeometry_Emitter.h"
#include "particles/engine/KVI_PtclSysPhys_Curves.h"
#include "tests/scene/RecordingStream.h"
#include "tools/scene_objects/particles_engine.h"

namespace so = tools::scene_objects;

TEST(EngineSceneObjects, GeometryWritersLoadAsWritten) {
    so::EmitterFields e;
    e.count = 12;
    e.lifetime = 3.0f;
    e.relative = 1;
    e.figureWidth = 40;
    e.geometry.name = u"spark";
    e.geometry.y = 7.0f;
    e.geometry.sizeEnvelope.fadeInEnd = 25;
    e.geometry.opacityOscillation.mode = 1;
    so::Forces f;
    f.gravityMode = 1;
    f.gravityRaw = 3;
    tools::ArchiveWriter w;
    so::SectorEmitter(w, 90, 30, e, f);
    so::PointGeometry(w);
    so::TraceGeometry(w);
    so::PointEmitter(w, e, f, 1);
    w.Int(0x44);
    scene_test::Reading r(w);
    std::unique_ptr<KVI_PtclSys_Geometry> first(r->ReadGeometry());
    auto* sector = dynamic_cast<KVI_PSGeomEmit_Sector*>(first.get());
    ASSERT_NE(sector, nullptr) << r->Error();
    EXPECT_EQ(sector->sector.value, 90u);
    EXPECT_EQ(sector->sector.halfWidth.value, 30u);
    EXPECT_EQ(sector->count.value, 12u);
    EXPECT_FLOAT_EQ(sector->lifetime.value, 3.0f);
    EXPECT_EQ(sector->relative.value, 1);
    EXPECT_FLOAT_EQ(sector->forces.gravity.Derived(), 15.0f);
    EXPECT_EQ(static_cast<KVI_VFigure_Rect*>(sector->figure.value.Get())->width.value, 40u);
    EXPECT_EQ(sector->name, u"spark");
    EXPECT_FLOAT_EQ(sector->position.value.y, 7.0f);
    EXPECT_FLOAT_EQ(sector->size.value.Derived(), 1.0f);
    EXPECT_FLOAT_EQ(EnvelopeAt(sector->sizeEnvelope, 0.125f), 0.5f);
    EXPECT_FLOAT_EQ(EnvelopeAt(sector->sizeEnvelope, 0.5f), 1.0f);
    EXPECT_EQ(sector->opacityOscillation.mode.value, 1);
    std::unique_ptr<KVI_PtclSys_Geometry> point(r->ReadGeometry());
    EXPECT_NE(dynamic_cast<KVI_PSGeometry_Point*>(point.get()), nullptr);
    std::unique_ptr<KVI_PtclSys_Geometry> trace(r->ReadGeometry());
    EXPECT_NE(dynamic_cast<KVI_PSGeometry_Trace*>(trace.get()), nullptr);
    std::unique_ptr<KVI_PtclSys_Geometry> last(r->ReadGeometry());
    auto* pointEmitter = dynamic_cast<KVI_PSGeomEmit_Point*>(last.get());
    ASSERT_NE(pointEmitter, nullptr) << r->Error();
    EXPECT_EQ(pointEmitter->inward.value, 1);
    EXPECT_EQ(r->ReadInt(), 0x44);
}

TEST(EngineSceneObjects, CurveWritersLoadAsWritten) {
    so::CurveGroups c;
    c.widthRaw = 6;
    tools::ArchiveWriter w;
    so::LineCurve(w, 8, c);
    so::FractalCurve(w, 3, 40);
    so::NoiseCurve(w, 4, 60, 3, 2, 20, 10);
    scene_test::Reading r(w);
    std::unique_ptr<KVI_PtclSys_Physics> line(r->ReadPhysics());
    auto* l = dynamic_cast<KVI_PtclSysPhys_LineCurv*>(line.get());
    ASSERT_NE(l, nullptr) << r->Error();
    EXPECT_EQ(l->pointCount.value, 8u);
    EXPECT_EQ(l->widthGroup.value.value, 6u);
    std::unique_ptr<KVI_PtclSys_Physics> fractal(r->ReadPhysics());
    auto* f = dynamic_cast<KVI_PtclSysPhys_FractalCurv*>(fractal.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->levels.value, 3u);
    EXPECT_FLOAT_EQ(f->amplitude.Derived(), 0.16f);
    std::unique_ptr<KVI_PtclSys_Physics> noise(r->ReadPhysics());
    auto* n = dynamic_cast<KVI_PtclSysPhys_PerlinCurv*>(noise.get());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->octaves.value, 3u);
    EXPECT_EQ(n->cells.value, 2u);
    EXPECT_FLOAT_EQ(n->amplitude.value.Derived(), 0.12f);
    EXPECT_FLOAT_EQ(n->speed.Derived(), 1.0f);
    EXPECT_FLOAT_EQ(n->scroll.Derived(), 0.1f);
    EXPECT_EQ(r->Remaining(), 0u);
}
