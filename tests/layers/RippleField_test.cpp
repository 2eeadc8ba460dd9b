// The ripple field on the processor: the spiral strip, the grid sizes Resize chooses (hostile
// sizes included), the refraction table, the drop kernel and a simulation that stays finite.
#include "layers/RippleField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "platform/win32/crt_random.h"

namespace {

TEST(RippleFieldSpiral, FourByFourBeginsAsTheStripRunsRingByRing) {
    const std::vector<std::uint16_t> strip = RippleField::SpiralIndices(4, 4);
    ASSERT_EQ(strip.size(), 32u);
    const std::vector<std::uint16_t> begin = {0, 4, 1, 5, 2, 6, 3, 7, 7, 6, 11, 10, 15, 14, 14, 10};
    EXPECT_EQ(std::vector<std::uint16_t>(strip.begin(), strip.begin() + 16), begin);
}

TEST(RippleFieldSpiral, CoversEveryCellWithIndicesBelowTheCount) {
    struct Case {
        unsigned int columns, rows;
    };
    for (const Case c : {Case{4, 4}, Case{6, 4}, Case{4, 8}, Case{128, 72}, Case{128, 512}}) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
        const std::vector<std::uint16_t> strip = RippleField::SpiralIndices(c.columns, c.rows);
        const unsigned int cells = c.columns * c.rows;
        ASSERT_EQ(strip.size(), 2u * cells);
        std::set<unsigned int> seen(strip.begin(), strip.end());
        EXPECT_EQ(seen.size(), cells);
        EXPECT_LT(*seen.rbegin(), cells);
        // Every step of the strip moves to a grid neighbour (edge or diagonal) or repeats.
        for (std::size_t i = 2; i < strip.size(); ++i) {
            const int a = strip[i - 2], b = strip[i];
            const int dx = std::abs(a % int(c.columns) - b % int(c.columns));
            const int dy = std::abs(a / int(c.columns) - b / int(c.columns));
            EXPECT_LE(std::max(dx, dy), 1) << "at " << i;
        }
    }
}

TEST(RippleFieldResize, ChoosesEvenSidesWithinTheCap) {
    struct Case {
        float w, h, rowFactor, columnFactor;
        unsigned int columns, rows;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {53.3f, 30.0f, 1.0f, 1.0f, 128, 72},      // 16:9 picture, default factors
        {30.0f, 30.0f, 1.0f, 4.0f, 128, 512},     // 512 x 512 asked, capped to 65,536 points
        {30.0f, 30.0f, 1.0f, 1.01f, 128, 128},    // 129.28 columns: bit 0 cleared
        {3000.0f, 30.0f, 1.0f, 1.0f, 128, 4},     // a flat picture: rows 1, raised to 4
        {0.0f, 30.0f, 1.0f, 1.0f, 4, 16384},      // no width: rows beyond the cap
        {30.0f, 30.0f, 5000.0f, 1.0f, 4, 16384},  // a huge rows raw
        {30.0f, 30.0f, 1.0f, 512.0f, 4, 16384},   // both sides at 65,536: their product too
        {30.0f, 30.0f, 1.0f, 0.0f, 4, 4},         // no columns
        {30.0f, 30.0f, nan, nan, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w << " x " << c.h << " f " << c.rowFactor << " g " << c.columnFactor);
        RippleField field;
        field.Resize(c.w, c.h, c.rowFactor, c.columnFactor);
        EXPECT_EQ(field.Columns(), c.columns);
        EXPECT_EQ(field.Rows(), c.rows);
        EXPECT_EQ(field.CellCount(), c.columns * c.rows);
        EXPECT_LE(field.CellCount(), RippleField::MaxCells);
        EXPECT_EQ(field.IndexCount(), 2 * field.CellCount());
        EXPECT_EQ(field.Cells().size(), field.CellCount());
        // Drops and updates stay inside the grid (the sanitizer run checks it).
        for (int i = 0; i < 3; ++i) field.Drop();
        field.Simulate();
        std::vector<RippleField::Vertex> vertices(field.VertexCount());
        field.WriteVertices(vertices.data(), 0.0f, 120.0f, 0.0f);
    }
}

TEST(RippleFieldResize, ClearsTheMotion) {
    RippleField field;
    field.Resize(53.3f, 30.0f, 1.0f, 1.0f);
    field.Drop();
    field.Simulate();
    field.Resize(53.3f, 30.0f, 1.0f, 1.0f);
    for (const RippleField::Cell& c : field.Cells()) {
        EXPECT_EQ(c.height, 0.0f);
        EXPECT_EQ(c.velocity, 0.0f);
    }
}

TEST(RippleFieldTable, AlphaCarriesTheReflectionAndRefractionBends) {
    const RippleField::RefractionTable& t = RippleField::SharedTable();
    EXPECT_EQ(t[0].diffuse, 0xFD000000u);
    EXPECT_EQ(t[255].diffuse, 0x00000000u);
    EXPECT_EQ(t[128].diffuse, std::uint32_t((127u * 127u * 127u) >> 16) << 24);
    // At grazing incidence (i = 0) the ray bends by the ratio of the two media.
    EXPECT_NEAR(t[0].refractNormal, -1.0f / 1.333f, 1e-6f);
    for (const RippleField::RefractionEntry& e : t) {
        EXPECT_TRUE(std::isfinite(e.refract));
        EXPECT_TRUE(std::isfinite(e.refractNormal));
    }
}

TEST(RippleFieldDrop, NineVelocitiesSumToMinusTheStrengthAtTheDrawnCell) {
    RippleField field;
    field.Resize(53.3f, 30.0f, 1.0f, 1.0f);
    field.SetDropStrength(0.45f);
    platform::SeedRand(7);
    const unsigned int col = unsigned(platform::Rand()) % (field.Columns() - 2) + 1;
    const unsigned int row = unsigned(platform::Rand()) % (field.Rows() - 2) + 1;
    platform::SeedRand(7);
    field.Drop();
    float sum = 0.0f;
    int touched = 0;
    const std::vector<RippleField::Cell>& cells = field.Cells();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].velocity == 0.0f) continue;
        ++touched;
        sum += cells[i].velocity;
        const int r = int(i / field.Columns()), c = int(i % field.Columns());
        EXPECT_LE(std::abs(r - int(row)), 1);
        EXPECT_LE(std::abs(c - int(col)), 1);
    }
    EXPECT_EQ(touched, 9);
    EXPECT_NEAR(sum, -0.45f, 1e-6f);
    EXPECT_FLOAT_EQ(cells[row * field.Columns() + col].velocity, -0.45f * 0.25f);
}

TEST(RippleFieldUpdate, ARingSpreadsAndTheBorderOnlyFollowsTheMeanLevel) {
    RippleField field;
    field.Resize(30.0f, 30.0f, 1.0f, 0.25f);  // 32 x 32
    ASSERT_EQ(field.Columns(), 32u);
    RippleField::Cell& centre = field.Cells()[16 * 32 + 16];
    centre.velocity = -1.0f;
    for (int i = 0; i < 3; ++i) field.Simulate();
    const std::vector<RippleField::Cell>& cells = field.Cells();
    // The wave has left the centre: cells four away move.
    EXPECT_NE(cells[16 * 32 + 20].height, 0.0f);
    // The border is held at rest and then lowered with the whole surface by the mean level.
    for (unsigned int i = 0; i < 32; ++i) {
        EXPECT_EQ(cells[i].velocity, 0.0f);
        EXPECT_FLOAT_EQ(cells[i].height, -field.MeanLevel());
        EXPECT_FLOAT_EQ(cells[i * 32 + 31].height, -field.MeanLevel());
    }
}

TEST(RippleFieldUpdate, StillWaterShowsThePictureUndisplacedAtItsCentre) {
    RippleField field;
    field.BuildRefractionTable();
    field.Resize(40.0f, 30.0f, 1.0f, 0.25f);
    std::vector<RippleField::Vertex> v(field.VertexCount());
    field.WriteVertices(v.data(), 0.0f, 120.0f, 0.0f);
    const unsigned int C = field.Columns(), R = field.Rows();
    for (const RippleField::Vertex& p : v) {
        EXPECT_FLOAT_EQ(p.ny, 1.0f);
        EXPECT_EQ(p.y, 0.0f);
    }
    // Texture coordinates grow with x and z, from about 0 to about 1.
    EXPECT_LT(v[0].u, v[C - 1].u);
    EXPECT_LT(v[0].v, v[(R - 1) * C].v);
    EXPECT_NEAR(v[0].u, 0.0f, 0.1f);
    EXPECT_NEAR(v[C - 1].u, 1.0f, 0.1f);
}

TEST(RippleFieldUpdate, DivergingDampingAndStepAreHeldFinite) {
    RippleField field;
    field.SetDamping(1.5f);  // a damping raw far past 100
    field.SetStepFactor(400.0f);
    EXPECT_LE(field.Damping(), RippleField::MaxDamping);
    EXPECT_LE(field.StepFactor(), RippleField::StepLimit(field.Damping()));
    field.SetDropStrength(50.0f);
    field.Resize(53.3f, 30.0f, 1.0f, 0.5f);
    std::vector<RippleField::Vertex> v(field.VertexCount());
    for (int frame = 0; frame < 2000; ++frame) {
        if (frame % 10 == 0) field.Drop();
        field.Simulate();
    }
    field.WriteVertices(v.data(), 0.0f, 120.0f, 0.0f);
    for (const RippleField::Cell& c : field.Cells()) ASSERT_TRUE(std::isfinite(c.height));
    for (const RippleField::Vertex& p : v) {
        ASSERT_TRUE(std::isfinite(p.u) && std::isfinite(p.v));
        ASSERT_TRUE(std::isfinite(p.nx) && std::isfinite(p.nz));
    }
}

// The sum of the squared velocities, the surface's motion.
double Motion(RippleField& field) {
    double sum = 0;
    for (const RippleField::Cell& c : field.Cells()) sum += double(c.velocity) * c.velocity;
    return sum;
}

TEST(RippleFieldUpdate, LargestDefinedDampingAndStepRunBoundedAndRingsFadeAsTheDampingSays) {
    // Damping raw 105 and step raw 545 of the water-ring layer.
    const float damping = 0.99f + 55 * 0.009f * 0.02f, step = 1 + 545 * 0.02f;
    RippleField field;
    field.SetStepFactor(step);
    field.SetDamping(damping);
    EXPECT_FLOAT_EQ(field.Damping(), damping);
    EXPECT_FLOAT_EQ(field.StepFactor(), step);
    field.Resize(30.0f, 30.0f, 1.0f, 0.25f);  // 32 x 32
    field.SetDropStrength(0.45f);
    platform::SeedRand(3);
    field.Drop();
    // The motion over a window of frames, early and after a long run: each pass multiplies a
    // wave's amplitude by the root of the damping, so the motion by the damping.
    auto window = [&] {
        double sum = 0;
        for (int i = 0; i < 100; ++i) {
            field.Simulate();
            sum += Motion(field);
            for (const RippleField::Cell& c : field.Cells())
                EXPECT_LT(std::fabs(c.height), 10.0f) << "the surface diverged";
        }
        return sum;
    };
    const double early = window();
    const int frames = 4000;
    for (int i = 0; i < frames; ++i) field.Simulate();
    const double late = window();
    const double expected = std::pow(double(damping), 4.0 * (frames + 100));
    EXPECT_NEAR(late / early, expected, expected * 0.5) << late / early;
}

}  // namespace
