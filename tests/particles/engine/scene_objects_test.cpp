// The particle engine's field writers give archives that the readers load into the values
// written.
#include <gtest/gtest.h>

#include "particles/engine/KVI_PSGeometry_Direct.h"
#include "particles/engine/KVI_PSGeometry_Emitter.h"
#include "particles/engine/KVI_PSGeometry_Line.h"
#include "particles/engine/KVI_PSGeomEmit_Perspective.h"
#include "particles/engine/KVI_PtclSysPhys_Curves.h"
#include "tests/scene/RecordingStream.h"
#include "tools/scene_objects/particles_engine.h"

namespace so = tools::scene_objects;

// Four geometries go back to back into one archive, closed by an integer marker, and are read in
// the order they were written. A section that writes more or less than its reader takes shifts the
// stream, so the next object or the marker fails to load as expected.
TEST(EngineSceneObjects, GeometryWritersLoadAsWritten) {
    so::EmitterFields e;
    e.count = 12;
    e.lifetime = 3.0f;
    e.relative = 1;
    e.figureWidth = 40;
    e.geometry.name = u"spark";
    e.geometry.y = 7.0f;
    // A fade-in ending at 25 covers the first quarter of the envelope. At 0.125 it is therefore
    // halfway up, 0.125 / 0.25 = 0.5, and at 0.5 it has long reached 1.
    e.geometry.sizeEnvelope.fadeInEnd = 25;
    e.geometry.opacityOscillation.mode = 1;
    so::Forces f;
    f.gravityMode = 1;
    // The field takes the stored integer, not the force itself: with this mode the raw 3 reads
    // back through Derived() as 15, five per unit.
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
    // The cast is unchecked, so it relies on the emitter writer storing a KVI_VFigure_Rect as the
    // figure.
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
    // The marker directly follows the last geometry, so reading it intact shows that the sections
    // before it were consumed to their exact end.
    EXPECT_EQ(r->ReadInt(), 0x44);
}

// The writers of the other geometries, one after another in one archive, each read back as its
// class with its own fields and its emitter or geometry section, nothing left over.
TEST(EngineSceneObjects, MoreGeometryWritersLoadAsWritten) {
    // One set of emitter fields goes to the five emitters and one set of geometry fields to the
    // swarm and the source group, so the loops at the end can check the shared sections by index.
    so::EmitterFields e;
    e.count = 9;
    e.relative = 1;
    so::GeometryFields g;
    g.name = u"g";
    g.sizeOscillation.mode = 1;
    const std::vector<so::SplinePointFields> path{{-10, 0, 0}, {10, 5, 0}};
    so::SwarmFields swarm;
    swarm.count = 7;
    swarm.width = 30;
    tools::ArchiveWriter w;
    so::CircularEmitter(w, 1, 20, 1, e);
    so::FieldEmitter(w, 120, 60, 50, e);
    so::StreamEmitter(w, {-6, 0, 0}, {6, 1, 0}, 60, 120, 1, e);
    so::LineEmitter(w, path, e);
    so::PathEmitter(w, path, 1, 90, 40, e);
    so::SwarmGeometry(w, swarm, g);
    so::SourceGroup(w, 3, 4, 120, 60, 90, 180, g);
    w.Int(0x55);
    scene_test::Reading r(w);
    std::vector<std::unique_ptr<KVI_PtclSys_Geometry>> read;
    // The count must equal the number of writer calls above, and an index in `read` is the
    // position of its call. Stopping at the first null names the writer that broke, as whatever
    // follows it would be read from the wrong place.
    for (int i = 0; i < 7; ++i) {
        read.emplace_back(r->ReadGeometry());
        ASSERT_NE(read.back(), nullptr) << i << ": " << r->Error();
    }
    EXPECT_EQ(r->ReadInt(), 0x55);
    EXPECT_EQ(r->Remaining(), 0u);

    auto* circular = dynamic_cast<KVI_PSGeomEmit_Circular*>(read[0].get());
    ASSERT_NE(circular, nullptr);
    EXPECT_EQ(circular->rotationDirection.value, 1);
    EXPECT_EQ(circular->radialSpeed.value, 20u);
    EXPECT_EQ(circular->radialDirection.value, 1);
    auto* field = dynamic_cast<KVI_PSGeomEmit_Field*>(read[1].get());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->width.value, 120u);
    EXPECT_EQ(field->depth.value, 60u);
    // The third number given to the writer, 50, acts as a percentage: it reads back as 0.5.
    EXPECT_FLOAT_EQ(field->tilt.Derived(), 0.5f);
    auto* stream = dynamic_cast<KVI_PSGeomEmit_Stream*>(read[2].get());
    ASSERT_NE(stream, nullptr);
    EXPECT_FLOAT_EQ(stream->end.value.y, 1.0f);
    EXPECT_EQ(stream->startDirection.value, 60u);
    EXPECT_EQ(stream->perspective.value, 1);
    auto* line = dynamic_cast<KVI_PSGeomEmit_Line*>(read[3].get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->path.points.size(), 2u);
    // The ends are 20 apart in x and 5 in y, a straight distance of about 20.6, so any curve
    // through both points is longer than 20.
    EXPECT_GT(line->path.GetLength(), 20.0f);
    auto* emitted = dynamic_cast<KVI_PSGeomEmit_Path*>(read[4].get());
    ASSERT_NE(emitted, nullptr);
    EXPECT_EQ(emitted->absolute.value, 1);
    EXPECT_EQ(emitted->sector.halfWidth.value, 40u);
    EXPECT_EQ(emitted->path.points.size(), 2u);
    for (int i = 0; i < 5; ++i) {
        auto* emitter = dynamic_cast<KVI_PSGeometry_Emitter*>(read[std::size_t(i)].get());
        ASSERT_NE(emitter, nullptr) << i;
        EXPECT_EQ(emitter->count.value, 9u) << i;
        EXPECT_EQ(emitter->relative.value, 1) << i;
    }
    auto* swarmRead = dynamic_cast<KVI_PSGeometry_Swarm*>(read[5].get());
    ASSERT_NE(swarmRead, nullptr);
    EXPECT_EQ(swarmRead->count.value, 7u);
    EXPECT_EQ(swarmRead->width.value, 30u);
    EXPECT_FLOAT_EQ(swarmRead->speedFactor.Derived(), 1.0f);
    auto* group = dynamic_cast<KVI_PSSource_Group*>(read[6].get());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->rowCount.value, 3u);
    EXPECT_EQ(group->columnCount.value, 4u);
    // The span is written in degrees and derived in radians: 180 gives pi. The tolerance covers
    // the digits cut off in 3.14159.
    EXPECT_NEAR(group->columnPhaseSpan.Derived(), 3.14159f, 1e-4f);
    EXPECT_EQ(static_cast<KVI_VFigure_Rect*>(group->figure.value.Get())->width.value, 120u);
    for (int i = 5; i < 7; ++i) {
        EXPECT_EQ(read[std::size_t(i)]->name, u"g");
        EXPECT_EQ(read[std::size_t(i)]->sizeOscillation.mode.value, 1);
    }
}

// No marker is written here; the check that nothing remains after the third curve takes its place,
// since a short read of the last section would leave bytes behind.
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
    // This compares the stored integer, without the scaling that Derived() applies to the
    // amplitudes below.
    EXPECT_EQ(l->widthGroup.value.value, 6u);
    std::unique_ptr<KVI_PtclSys_Physics> fractal(r->ReadPhysics());
    auto* f = dynamic_cast<KVI_PtclSysPhys_FractalCurv*>(fractal.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->levels.value, 3u);
    // The writer got 40, which derives to 0.16, that is 0.004 per raw unit.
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
