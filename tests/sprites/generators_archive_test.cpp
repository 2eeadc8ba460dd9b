// The generator records: each field of the radial rays and of the generator sections below
// them read into its place, the older versions' defaults, the intermediate bases' versions,
// and hostile records failing the stream without allocating from their counts.
#include <gtest/gtest.h>

#include <memory>

#include "scene/VX_IOF_Archive.h"
#include "sprites/VX_RadialRays.h"
#include "tests/sprites/generators_support.h"
#include "tools/ArchiveWriter.h"
#include "tools/scene_objects/generators.h"

namespace {

using tools::ArchiveWriter;
namespace so = tools::scene_objects;

// The scene-object sections: name, parallax, data section, a continuous time line.
void ObjectSection(ArchiveWriter& w) {
    // Passed as a callback to the record writers, which place these sections after the generator's
    // own. The name and the clock mode are checked after reading.
    w.Header("VX_ABObj_Constructor", 4).WString(u"rays").UInt(100);
    w.Header("KVI_RenderObjData", 1).Guid(GUID{0x1234, 5, 6, {1, 2, 3, 4, 5, 6, 7, 8}});
    // Only the middle value is 1, and it is the one that must arrive as clockMode.
    w.Header("KVI_SmartTiming", 1).Long(0).Long(1).Long(0);
    w.Header("KVI_ContinuesTimeLine", 1).Header("KVI_Timing", 1);
}

// The caller owns the result and must test it for null before use, as the tests here do.
std::unique_ptr<VX_RadialRays> ReadRays(const ArchiveWriter& w) {
    return generators_test::ReadRecord<VX_RadialRays>(w);
}

// Neighbouring fields hold different values, so a read that is one place off shows up in a
// comparison. The version test below starts from the same values.
so::RadialRaysFields DistinctFields() {
    so::RadialRaysFields f;
    f.length = 439;
    f.width = 33;
    f.count = 15;
    f.textureIndex = 2;
    f.random = 7;
    f.seed = 91;
    f.jitterRaw = 40;
    f.speedRaw = 10;
    f.rotationMode = 2;
    f.fadeDepthRaw = 30;
    f.swingRaw = 75;
    f.position = {11.5f, 22.5f, 3.0f};
    so::TexGeneratorFields& t = f.generator;
    // Two picture files with a library resource between them, so path and number are both checked
    // per link and the order is checked as well.
    t.textures = {{u"a.png", 5}, {u"common_res.dll", 261}, {u"b.png", 9}};
    t.effect = {u"common_res.dll", 260};
    // The top byte is zero on purpose: opacity comes from the separate transparency percentage,
    // not from the colour value.
    t.firstColour = 0x00112233;
    t.firstTransparencyRaw = 20;
    t.secondColour = 0x00445566;
    t.secondTransparencyRaw = 60;
    t.blendMode = 3;
    t.verticalMirror = 1;
    t.horizontalMirror = 4;
    t.imageSource = 6;
    t.generator.particles = {{1, 2, 3}, {4, 5, 6}};
    t.generator.lifeRaw = 12;
    t.generator.rateRaw = 13;
    t.generator.sizeRaw = 14;
    t.generator.maximumSpeedRaw = 15;
    t.generator.trail = 16;
    return f;
}

// Raw fields are compared as written and scaled ones through Derived(), so both the reading order
// and the conversion after loading are covered.
TEST(RadialRaysRecord, EveryFieldReadsIntoItsPlace) {
    ArchiveWriter w;
    so::RadialRays(w, DistinctFields(), ObjectSection);
    std::unique_ptr<VX_RadialRays> r = ReadRays(w);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rayLength.value, 439u);
    EXPECT_EQ(r->rayWidth.value, 33u);
    EXPECT_EQ(r->rayCount.value, 15u);
    EXPECT_EQ(r->textureIndex.value, 2);
    EXPECT_EQ(r->random.value, 7);
    EXPECT_EQ(r->seed.value, 91u);
    // Jitter and fade depth count downwards: raw 40 becomes 1 - 0.40 = 0.6, and raw 30 becomes
    // 0.7. Turn speed and swing are divided by 50, so 10 gives 0.2 and 75 gives 1.5.
    EXPECT_FLOAT_EQ(r->jitter.Derived(), 0.6f);
    EXPECT_FLOAT_EQ(r->turnSpeed.Derived(), 0.2f);
    EXPECT_EQ(r->rotationMode.value, 2);
    EXPECT_FLOAT_EQ(r->fadeDepth.Derived(), 0.7f);
    EXPECT_FLOAT_EQ(r->swingAmplitude.Derived(), 1.5f);
    EXPECT_EQ(r->position.value, D3DXVECTOR3(11.5f, 22.5f, 3.0f));
    // Asserted because the checks below index links 1 and 2.
    ASSERT_EQ(r->textureLinks.size(), 3u);
    EXPECT_EQ(r->textureLinks[1].GetPath(), u"common_res.dll");
    EXPECT_EQ(r->textureLinks[1].GetValue(), 261);
    EXPECT_EQ(r->textureLinks[2].GetPath(), u"b.png");
    EXPECT_EQ(r->effectLink.GetValue(), 260);
    EXPECT_EQ(r->firstColour.value, 0x00112233u);
    EXPECT_EQ(r->firstColour.Alpha(), 204);  // 255 - 20 x 2.55
    EXPECT_EQ(r->secondColour.value, 0x00445566u);
    // 255 - 60 x 2.55 = 102, while the value above keeps its zero top byte.
    EXPECT_EQ(r->secondColour.Alpha(), 102);
    EXPECT_EQ(r->blendMode.value, 3);
    EXPECT_EQ(r->verticalMirror.value, 1);
    EXPECT_EQ(r->horizontalMirror.value, 4);
    EXPECT_EQ(r->imageSource, 6);
    ASSERT_EQ(r->primary.size(), 2u);
    EXPECT_EQ(r->primary[1].position, D3DXVECTOR3(4, 5, 6));
    // A particle's record holds its position only. The start is not set from it, and no processes
    // are attached.
    EXPECT_EQ(r->primary[1].start, D3DXVECTOR3(0, 0, 0));
    EXPECT_TRUE(r->primary[1].processes.Empty());
    EXPECT_FLOAT_EQ(r->life.Derived(), 12.0f);
    EXPECT_FLOAT_EQ(r->rate.Derived(), 13.0f);
    EXPECT_FLOAT_EQ(r->size.Derived(), 14.0f);
    EXPECT_FLOAT_EQ(r->maximumSpeed.Derived(), 15.0f);
    EXPECT_EQ(r->trail.value, 16);
    EXPECT_FLOAT_EQ(r->speed.Derived(), 1.0f);  // not archived
    EXPECT_EQ(r->name, u"rays");
    EXPECT_EQ(r->timing.clockMode.value, 1);
    EXPECT_TRUE(r->keepGuid);

    // The copy a render object is built on holds the same values.
    std::unique_ptr<VX_ParticleGenerator> copy(r->Clone());
    // The cast proves that Clone kept the full type and did not cut it down to the base. The
    // pointer is borrowed from copy, which still owns the object.
    auto* rays = dynamic_cast<VX_RadialRays*>(copy.get());
    ASSERT_TRUE(rays);
    EXPECT_EQ(rays->seed.value, 91u);
    // Derived values must survive the copy as well as raw ones, since the copy is not loaded from
    // an archive again.
    EXPECT_EQ(rays->firstColour.Alpha(), 204);
    EXPECT_FLOAT_EQ(rays->jitter.Derived(), 0.6f);
    EXPECT_EQ(rays->primary.size(), 2u);
    EXPECT_EQ(rays->maskKey, r->maskKey);
}

TEST(RadialRaysRecord, OlderGeneratorSectionsTakeTheirDefaults) {
    struct Case {
        std::int32_t texVersion;
        std::int32_t generatorVersion;
        std::size_t particles;
        float life, rate;
        int mirror, imageSource;
    };
    // Version 2 adds the particles and the vertical mirror; version 3 adds life, rate, image
    // source and trail. A row with an older version expects the defaults, such as a life of 20 in
    // place of the written 12.
    const Case cases[] = {
        {1, 1, 0, 20, 30, 0, 0},
        {2, 2, 2, 20, 30, 1, 0},
        {3, 3, 2, 12, 13, 1, 6},
    };
    for (const Case& c : cases) {
        // Every row starts from the same field values, so a different result can come only from
        // the two versions.
        so::RadialRaysFields f = DistinctFields();
        f.generator.version = c.texVersion;
        f.generator.generator.version = c.generatorVersion;
        ArchiveWriter w;
        so::RadialRays(w, f, ObjectSection);
        std::unique_ptr<VX_RadialRays> r = ReadRays(w);
        ASSERT_TRUE(r) << c.texVersion;
        EXPECT_EQ(r->primary.size(), c.particles) << c.generatorVersion;
        EXPECT_FLOAT_EQ(r->life.Derived(), c.life) << c.generatorVersion;
        EXPECT_FLOAT_EQ(r->rate.Derived(), c.rate) << c.generatorVersion;
        EXPECT_EQ(r->verticalMirror.value, c.mirror) << c.texVersion;
        EXPECT_EQ(r->imageSource, c.imageSource) << c.texVersion;
        EXPECT_EQ(r->trail.value, c.generatorVersion >= 3 ? 16 : 0);
    }
}

// Each record is well formed up to one huge count and ends there. The read must fail with no
// object returned, and must not reserve room for the count.
TEST(RadialRaysRecord, HostileCountsFailTheStream) {
    // A particle count no stream can hold, then a texture-link count likewise.
    for (int which = 0; which < 2; ++which) {
        ArchiveWriter w;
        w.Header("VX_RadialRays", 1);
        // Stands for the eleven ray fields ahead of the position, from length to swing. Their
        // values do not matter, but their number does, or the next header would not be found.
        for (int i = 0; i < 11; ++i) w.UInt(1);
        w.Header("VX_StaticGenerator", 1).Vector3(0, 0, 0);
        w.Header("VX_TexParticleGenerator", 3);
        if (which == 0) {
            // No texture links, an empty effect link, then two colours with their transparencies.
            // This brings the reader in step to the particle count in the last section.
            w.Int(0).WString(u"").Int64(0).Int(0).UInt(0).Int(0).UInt(0);
            w.Long(0).Long(0).Long(0).Long(0);
            w.Header("VX_ParticleGenerator", 3).Int(0x7FFFFFFF);
        } else {
            // Here the link count is the first value of the textured section, so nothing needs to
            // follow it.
            w.Int(0x40000000);
        }
        MemoryArchive archive(w.Data().data(), w.Size());
        std::unique_ptr<VX_IOF_Item> item(archive->ReadObject());
        EXPECT_FALSE(item) << which;
        EXPECT_TRUE(archive->Failed()) << which;
    }
}

// The intermediate bases' sections, read through concrete test classes.
class TestSingleRect final : public VX_SingleRectGN {
public:
    void Draw(VX_ABRender*, VX_ParticlesObj*) override {}
    VX_ParticleGenerator* Clone() const override { return new TestSingleRect(*this); }
};
class TestOrigin final : public VX_ParticleOriginGenerator {
public:
    void Draw(VX_ABRender*, VX_ParticlesObj*) override {}
    VX_ParticleGenerator* Clone() const override { return new TestOrigin(*this); }
};
// This base and the string generator's also need an empty BindRenderObject; the two classes above
// inherit theirs.
class TestRegion final : public VX_ParticleRctRgnGenerator {
public:
    void Draw(VX_ABRender*, VX_ParticlesObj*) override {}
    void BindRenderObject(VX_ParticlesObj*) override {}
    VX_ParticleGenerator* Clone() const override { return new TestRegion(*this); }
};
class TestString final : public VX_StringGenerator {
public:
    void Draw(VX_ABRender*, VX_ParticlesObj*) override {}
    void BindRenderObject(VX_ParticlesObj*) override {}
    VX_ParticleGenerator* Clone() const override { return new TestString(*this); }
};

// The blend mode of 2 is a marker: ExpectLoads looks for it to prove that the sections before this
// one were read at their right length.
void TexTail(ArchiveWriter& w) {
    so::TexGeneratorFields t;
    t.blendMode = 2;
    so::TexGeneratorSection(w, t, ObjectSection);
}

// The writer must hold the section's body without its own header, because the version is passed
// straight to Load, and it must end with TexTail. Nothing may remain unread.
template <class T>
void ExpectLoads(T& object, const ArchiveWriter& w, int version) {
    MemoryArchive archive(w.Data().data(), w.Size());
    EXPECT_TRUE(object.Load(*archive, version)) << archive->Error();
    EXPECT_EQ(archive->Remaining(), 0u);
    EXPECT_EQ(object.blendMode.value, 2);  // the textured section was reached in step
}

TEST(GeneratorBases, SectionsReadByTheirVersions) {
    // Four points of x, y and z in corner order, so corner 0 is (1, 2, 0) and corner 3 is (30, 40,
    // 0).
    const float corners[12] = {1, 2, 0, 1, 40, 0, 30, 2, 0, 30, 40, 0};
    for (int version : {1, 2}) {
        ArchiveWriter w;
        for (float v : corners) w.Float(v);
        if (version == 1) w.Float(777).Float(888);  // two floats only version 1 has
        // If the two extra floats were not consumed for version 1, this header would be read from
        // the wrong place and the load would fail.
        w.Header("VX_StaticGenerator", 1).Vector3(5, 6, 7);
        TexTail(w);
        TestSingleRect rect;
        ExpectLoads(rect, w, version);
        EXPECT_EQ(rect.quad.Corner(3), D3DXVECTOR3(30, 40, 0)) << version;
        EXPECT_EQ(rect.position.value, D3DXVECTOR3(5, 6, 7)) << version;
    }
    for (int version : {1, 2}) {
        ArchiveWriter w;
        w.UInt(50).UInt(12).UInt(64).UInt(90);
        // The half-width sits between the sector angle and the origin speed. A reader that ignored
        // the version would take 100 for the half-width in a version 1 record.
        if (version == 2) w.UInt(15);
        w.UInt(100);
        w.Header("VX_StaticGenerator", 1).Vector3(5, 6, 7);
        TexTail(w);
        TestOrigin origin;
        ExpectLoads(origin, w, version);
        // Raw life is divided by 25, so 50 gives 2 s; the origin speed below is divided by 50, so
        // 100 gives 2.0.
        EXPECT_FLOAT_EQ(origin.particleLife.Derived(), 2.0f);
        EXPECT_EQ(origin.emissionRate.value, 12u);
        EXPECT_EQ(origin.particleSize.value, 64u);
        EXPECT_EQ(origin.sector.value, 90u);
        // Only the angle of 90 is archived. Without the recomputation the direction would still
        // belong to the default angle.
        EXPECT_NEAR(origin.sector.Direction().y, 1.0f, 1e-6f);  // recomputed after the load
        EXPECT_EQ(origin.sector.halfWidth.value, version == 2 ? 15u : 0u);
        EXPECT_FLOAT_EQ(origin.originSpeed.Derived(), 2.0f);
    }
    {
        ArchiveWriter w;
        for (float v : corners) w.Float(v);
        // The region and string bases have no position section: the textured section follows their
        // own values directly.
        TexTail(w);
        TestRegion region;
        ExpectLoads(region, w, 1);
        EXPECT_EQ(region.region.Corner(0), D3DXVECTOR3(1, 2, 0));
    }
    {
        ArchiveWriter w;
        w.Vector3(1, 2, 3).Vector3(4, 5, 6);
        TexTail(w);
        TestString line;
        ExpectLoads(line, w, 1);
        EXPECT_EQ(line.startPoint.value, D3DXVECTOR3(1, 2, 3));
        EXPECT_EQ(line.endPoint.value, D3DXVECTOR3(4, 5, 6));
    }
}

}  // namespace
