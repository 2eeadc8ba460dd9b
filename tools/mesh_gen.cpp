/*
 * Builds three small triangle meshes in code and saves them as text .X files. Each builder fills a
 * Mesh with its vertices first and then with triangles that index them. WriteBuiltinMeshes runs
 * the builders, turns each result into text with ToXFile and adds a manifest line for it in the
 * form the pack tool's ReadManifest reads.
 */
#include "tools/mesh_gen.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace tools::meshes {

namespace {

constexpr float Pi = 3.14159265f;

}  // namespace

Mesh ButterflyBody() {
    Mesh m{68, "butterfly-body", {}, {}};
    // Rings counts the steps from pole to pole, so the rings themselves are 1 to 9: with the 2
    // poles, 9 x 8 ring vertices make 74.
    constexpr int Rings = 10, Segments = 8;
    constexpr float HalfLength = 25.0f, Radius = 4.0f;
    // The poles first: the tail (0) and the head (1); then the rings from tail to head.
    m.vertices.push_back({0, 0, -HalfLength, 0, 0, -1, 0.5f, 0.98f});
    m.vertices.push_back({0, 0, HalfLength, 0, 0, 1, 0.5f, 0.90f});
    for (int r = 1; r < Rings; ++r) {
        const float a = Pi * float(r) / float(Rings);  // from the tail pole to the head pole
        const float z = -std::cos(a) * HalfLength;
        // A spindle: thickest a little ahead of the middle, where the thorax is.
        const float radius = Radius * std::sin(a) * (0.8f + 0.2f * std::sin(a * 1.5f));
        for (int s = 0; s < Segments; ++s) {
            const float b = 2.0f * Pi * float(s) / float(Segments);
            const float nx = std::cos(b) * std::sin(a), ny = std::sin(b) * std::sin(a);
            const float nz = -std::cos(a);
            m.vertices.push_back({std::cos(b) * radius, std::sin(b) * radius, z, nx, ny, nz,
                                  0.1f + 0.8f * float(s) / float(Segments),
                                  0.98f - 0.08f * float(r) / float(Rings)});
        }
    }
    // The index of segment s on ring r, past the two poles: ring(1, 0) is 2 and ring(9, 7) is 73.
    // The modulo joins the last segment to the first, so ring(1, 8) is 2 again. It relies on the
    // vertices being pushed ring by ring as above.
    auto ring = [](int r, int s) { return unsigned(2 + (r - 1) * Segments + (s % Segments)); };
    // The caps take s and s + 1 in opposite orders because they face opposite ways; this keeps the
    // right-hand normal of both pointing outwards, like the side faces below.
    for (int s = 0; s < Segments; ++s) {
        m.triangles.insert(m.triangles.end(), {0u, ring(1, s + 1), ring(1, s)});
        m.triangles.insert(m.triangles.end(), {1u, ring(Rings - 1, s), ring(Rings - 1, s + 1)});
    }
    // Stops at r = 8, since r + 1 must still be a ring: 8 bands of 8 quads, two triangles each.
    for (int r = 1; r + 1 < Rings; ++r) {
        for (int s = 0; s < Segments; ++s) {
            m.triangles.insert(m.triangles.end(), {ring(r, s), ring(r, s + 1), ring(r + 1, s)});
            m.triangles.insert(m.triangles.end(),
                               {ring(r + 1, s), ring(r, s + 1), ring(r + 1, s + 1)});
        }
    }
    return m;
}

Mesh ButterflyWing() {
    Mesh m{69, "butterfly-wing", {}, {}};
    // The outline from the hinge's front end round the fore wing's tip, the notch between the
    // wings and the hind wing back to the hinge's rear end, as (x, z).
    const float outline[][2] = {{0, 14},  {12, 28}, {28, 35}, {44, 36}, {56, 32}, {60, 24},
                                {56, 12}, {46, 4},  {40, 0},  {44, -8}, {46, -18}, {42, -28},
                                {32, -34}, {20, -34}, {8, -26}, {0, -12}};
    auto vertex = [](float x, float z) {
        return Vertex{x, 0, z, 0, 1, 0, x / 60.0f, 0.5f - z / 72.0f};
    };
    m.vertices.push_back(vertex(0, 0));  // the hinge's middle: the fan's centre
    for (const auto& p : outline) m.vertices.push_back(vertex(p[0], p[1]));
    const unsigned n = unsigned(std::size(outline));
    // A fan works although the outline has a notch, because seen from the centre each point lies
    // further round than the one before. The 16 points give 15 triangles; none closes the fan, as
    // its first and last points lie on the hinge line with the centre.
    for (unsigned i = 1; i < n; ++i) m.triangles.insert(m.triangles.end(), {0u, i, i + 1});
    return m;
}

Mesh ClockPlane() {
    Mesh m{70, "clock-plane", {}, {}};
    for (float z : {50.0f, -50.0f})
        for (float x : {-50.0f, 50.0f})
            m.vertices.push_back({x, 0, z, 0, 1, 0, (x + 50.0f) / 100.0f, (50.0f - z) / 100.0f});
    m.triangles = {0, 1, 2, 2, 1, 3};
    return m;
}

std::string ToXFile(const Mesh& mesh) {
    std::ostringstream x;
    x << "xof 0303txt 0032\n";
    x << "// " << mesh.name << ", made by vximagegen\n";
    x << "Mesh " << mesh.name[0] << "_mesh {\n";
    // Writes a counted array: the count, then the items with a comma between them and a semicolon
    // after the last. Each item also ends its own fields with a semicolon, so a last vertex reads
    // "50;0;-50;;".
    auto list = [&](std::size_t n, auto item) {
        x << " " << n << ";\n";
        for (std::size_t i = 0; i < n; ++i) {
            x << "  ";
            item(i);
            x << (i + 1 < n ? ",\n" : ";\n");
        }
    };
    auto faces = [&] {
        list(mesh.triangles.size() / 3, [&](std::size_t f) {
            x << "3;" << mesh.triangles[3 * f] << "," << mesh.triangles[3 * f + 1] << ","
              << mesh.triangles[3 * f + 2] << ";";
        });
    };
    const std::size_t n = mesh.vertices.size();
    list(n, [&](std::size_t i) {
        const Vertex& v = mesh.vertices[i];
        x << v.x << ";" << v.y << ";" << v.z << ";";
    });
    faces();
    x << " MeshNormals {\n";
    list(n, [&](std::size_t i) {
        const Vertex& v = mesh.vertices[i];
        x << v.nx << ";" << v.ny << ";" << v.nz << ";";
    });
    // The normals need a face list of their own; the same one serves because normal i belongs to
    // vertex i.
    faces();
    x << " }\n MeshTextureCoords {\n";
    list(n, [&](std::size_t i) { x << mesh.vertices[i].u << ";" << mesh.vertices[i].v << ";"; });
    x << " }\n}\n";
    return x.str();
}

bool WriteBuiltinMeshes(const std::filesystem::path& folder, std::ostream& manifest) {
    manifest << "# Meshes made by vximagegen.\n";
    for (const Mesh& mesh : {ButterflyBody(), ButterflyWing(), ClockPlane()}) {
        const std::string name = std::to_string(mesh.id) + "-" + mesh.name + ".x";
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out << ToXFile(mesh);
        if (!out) {
            std::fprintf(stderr, "vximagegen: cannot write %s\n", (folder / name).c_str());
            return false;
        }
        // The quotes make the type a name key for ParseKey, and the bare file name is resolved
        // against the manifest's own folder.
        manifest << "\"DDS\" " << mesh.id << " " << name << "\n";
    }
    return true;
}

}  // namespace tools::meshes
