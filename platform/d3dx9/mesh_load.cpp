// Meshes from .X data: the reader's merged triangles become a mesh on the device, with
// the adjacency of its faces and its materials in D3DX buffers.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>

#include "platform/d3dx9/file_bytes.h"
#include "platform/d3dx9/mesh.h"
#include "platform/d3dx9/xfile.h"

namespace platform::d3dx9 {
namespace {

// Returns the position as the raw bits of its three floats, so GenerateAdjacency joins exact
// matches only: 1.0 and the next float above it are different points. Bits also give a NaN
// coordinate a fixed place in the map's ordering, which comparing floats would not.
std::array<std::uint32_t, 3> PositionKey(const BYTE* vertex) {
    std::array<std::uint32_t, 3> key;
    for (int i = 0; i < 3; ++i) {
        float f;
        std::memcpy(&f, vertex + 4 * i, 4);
        if (f == 0) f = 0;  // -0 and +0 are one position
        std::memcpy(&key[i], &f, 4);
    }
    return key;
}

// The materials buffer: the D3DXMATERIAL array, then the file names it points to.
ID3DXBuffer* MaterialBuffer(const std::vector<XFileMaterial>& materials) {
    // Two materials, the first with a five-character file name and the second with none, take 2 *
    // sizeof(D3DXMATERIAL) + 6 bytes; an empty name adds nothing, not even a terminator.
    std::size_t bytes = materials.size() * sizeof(D3DXMATERIAL);
    for (const XFileMaterial& m : materials)
        if (!m.textureFilename.empty()) bytes += m.textureFilename.size() + 1;
    std::vector<BYTE> zeros(bytes, 0);
    ID3DXBuffer* buffer = CreateBuffer(zeros.data(), DWORD(bytes));
    if (!buffer) return nullptr;
    BYTE* base = static_cast<BYTE*>(buffer->GetBufferPointer());
    auto* out = reinterpret_cast<D3DXMATERIAL*>(base);
    char* names = reinterpret_cast<char*>(base + materials.size() * sizeof(D3DXMATERIAL));
    for (std::size_t i = 0; i < materials.size(); ++i) {
        out[i].MatD3D = materials[i].material;
        out[i].pTextureFilename = nullptr;
        const std::string& name = materials[i].textureFilename;
        if (name.empty()) continue;
        std::memcpy(names, name.c_str(), name.size() + 1);
        // The pointer leads into this same buffer, so it is valid only while the buffer lives, and
        // a copy of the array made elsewhere still points here.
        out[i].pTextureFilename = names;
        names += name.size() + 1;
    }
    return buffer;
}

// Derives the vertex format from which arrays the reader filled, then packs them vertex by vertex.
// A non-empty normals, colors or texCoords array is indexed by position number, so it must be as
// long as positions. *mesh is set only on success.
HRESULT BuildMesh(const XFileMesh& x, DWORD options, IDirect3DDevice9* device,
                  com::Ref<Mesh>* mesh) {
    DWORD fvf = D3DFVF_XYZ | (x.normals.empty() ? 0 : D3DFVF_NORMAL) |
                (x.colors.empty() ? 0 : D3DFVF_DIFFUSE) | (x.texCoords.empty() ? 0 : D3DFVF_TEX1);
    Mesh* made = nullptr;
    HRESULT hr = Mesh::Create(DWORD(x.triangles.size()), DWORD(x.positions.size()), options, fvf,
                              device, &made);
    if (FAILED(hr)) return hr;
    // Wrapped before Replace can fail, so the early return below releases the half-made mesh.
    com::Ref<Mesh> result(made);
    const FvfLayout& l = result->Layout();
    std::vector<BYTE> vertices(x.positions.size() * l.size);
    for (std::size_t v = 0; v < x.positions.size(); ++v) {
        BYTE* at = vertices.data() + v * l.size;
        std::memcpy(at, &x.positions[v], 12);
        // Offsets come from the mesh's own layout; an absent field is -1, which skips reading the
        // matching empty array.
        if (l.normal >= 0) std::memcpy(at + l.normal, &x.normals[v], 12);
        if (l.diffuse >= 0) std::memcpy(at + l.diffuse, &x.colors[v], 4);
        if (l.texCount > 0) std::memcpy(at + l.tex[0], x.texCoords[v].data(), 8);
    }
    std::vector<WORD> indices;
    indices.reserve(x.triangles.size() * 3);
    for (const auto& t : x.triangles)
        for (DWORD i : t) indices.push_back(WORD(i));
    hr = result->Replace(vertices, indices, x.attributes);
    if (FAILED(hr)) return hr;
    *mesh = result;
    return D3D_OK;
}

}  // namespace

// Numbers points by position, lists the directed edges, then pairs each edge with an unclaimed one
// running the other way. Vertices split for different normals or texture coordinates still join,
// since only positions count. The stride must be nonzero and each index must name a vertex;
// neither is checked here.
std::vector<DWORD> GenerateAdjacency(const std::vector<BYTE>& vertices, UINT stride,
                                     const std::vector<WORD>& indices) {
    constexpr DWORD None = 0xFFFFFFFFu;
    std::size_t vertexCount = vertices.size() / stride;
    std::map<std::array<std::uint32_t, 3>, DWORD> firstAt;
    std::vector<DWORD> point(vertexCount);
    // emplace keeps an existing entry, so a point is named by the lowest vertex number at its
    // position: if vertices 2 and 5 coincide, point[5] is 2.
    for (std::size_t v = 0; v < vertexCount; ++v)
        point[v] =
            firstAt.emplace(PositionKey(vertices.data() + v * stride), DWORD(v)).first->second;

    struct Edge {
        std::uint64_t key;  // (from point, to point)
        DWORD slot;         // face * 3 + corner
    };
    std::size_t faces = indices.size() / 3;
    std::vector<Edge> edges;
    edges.reserve(indices.size());
    for (std::size_t f = 0; f < faces; ++f)
        for (int k = 0; k < 3; ++k) {
            // With faces (0,1,2) and (2,1,3) at distinct positions, slot 1 holds the edge 1 to 2
            // and slot 3 holds 2 to 1. These pair up, giving adjacency[1] = 1 and adjacency[3] =
            // 0.
            std::uint64_t a = point[indices[3 * f + k]], b = point[indices[3 * f + (k + 1) % 3]];
            edges.push_back({(a << 32) | b, DWORD(3 * f + k)});
        }
    // The sorted copy serves the lookup, while edges stays in face order so that lower faces
    // choose first. Ordering equal keys by slot makes the result repeatable.
    std::vector<Edge> sorted = edges;
    std::sort(sorted.begin(), sorted.end(), [](const Edge& x, const Edge& y) {
        return x.key != y.key ? x.key < y.key : x.slot < y.slot;
    });
    std::vector<DWORD> adjacency(indices.size(), None);
    for (const Edge& e : edges) {
        if (adjacency[e.slot] != None) continue;
        std::uint64_t from = e.key >> 32, to = e.key & 0xFFFFFFFFu;
        // An edge between equal positions has no direction, and its opposite key would be its own.
        if (from == to) continue;
        std::uint64_t opposite = (to << 32) | from;
        auto it = std::lower_bound(sorted.begin(), sorted.end(), opposite,
                                   [](const Edge& x, std::uint64_t k) { return x.key < k; });
        for (; it != sorted.end() && it->key == opposite; ++it) {
            // Each slot pairs once: if two faces run an edge one way and a third runs it the other
            // way, the later of the two keeps None. A face is never its own neighbour.
            if (adjacency[it->slot] != None || it->slot / 3 == e.slot / 3) continue;
            adjacency[e.slot] = it->slot / 3;
            adjacency[it->slot] = e.slot / 3;
            break;
        }
    }
    return adjacency;
}

namespace {

// Clears what a mesh load hands back; false when there is nowhere to put the mesh.
bool ClearMeshOutputs(LPD3DXBUFFER* ppAdjacency, LPD3DXBUFFER* ppMaterials,
                      LPD3DXBUFFER* ppEffectInstances, DWORD* pNumMaterials, ID3DXMesh** ppMesh) {
    // Runs ahead of the other argument checks, so a failed load leaves null pointers and a zero
    // count rather than stale values.
    if (ppAdjacency) *ppAdjacency = nullptr;
    if (ppMaterials) *ppMaterials = nullptr;
    if (ppEffectInstances) *ppEffectInstances = nullptr;
    if (pNumMaterials) *pNumMaterials = 0;
    if (!ppMesh) return false;
    *ppMesh = nullptr;
    return true;
}

}  // namespace

}  // namespace platform::d3dx9

using platform::com::Ref;
using namespace platform::d3dx9;

// Builds the requested outputs into local Refs and hands them over together at the end. A failure
// on the way returns with the caller's pointers still null, and the Refs release what was made.
HRESULT D3DXLoadMeshFromXInMemory(LPCVOID Memory, DWORD SizeOfMemory, DWORD Options,
                                  IDirect3DDevice9* pD3DDevice, LPD3DXBUFFER* ppAdjacency,
                                  LPD3DXBUFFER* ppMaterials, LPD3DXBUFFER* ppEffectInstances,
                                  DWORD* pNumMaterials, ID3DXMesh** ppMesh) {
    if (!ClearMeshOutputs(ppAdjacency, ppMaterials, ppEffectInstances, pNumMaterials, ppMesh))
        return D3DERR_INVALIDCALL;
    if (!Memory || !pD3DDevice) return D3DERR_INVALIDCALL;
    // No bytes is data that is not an .X file, as an empty file is.
    if (SizeOfMemory == 0) return D3DXERR_INVALIDDATA;
    try {
        XFileMesh x;
        std::string error;
        if (!ReadXFile(static_cast<const BYTE*>(Memory), SizeOfMemory, &x, &error)) {
            std::fprintf(stderr, ".X data: %s\n", error.c_str());
            return D3DXERR_INVALIDDATA;
        }
        Ref<Mesh> mesh;
        HRESULT hr = BuildMesh(x, Options, pD3DDevice, &mesh);
        if (FAILED(hr)) return hr;
        Ref<ID3DXBuffer> adjacency, materials, effects;
        if (ppAdjacency) {
            std::vector<BYTE> vertices;
            std::vector<WORD> indices;
            hr = mesh->Read(&vertices, &indices);
            if (FAILED(hr)) return hr;
            std::vector<DWORD> faces = GenerateAdjacency(vertices, mesh->Layout().size, indices);
            adjacency = Ref<ID3DXBuffer>(CreateBuffer(faces.data(), DWORD(faces.size() * 4)));
            if (!adjacency) return E_OUTOFMEMORY;
        }
        if (ppMaterials) {
            materials = Ref<ID3DXBuffer>(MaterialBuffer(x.materials));
            if (!materials) return E_OUTOFMEMORY;
        }
        if (ppEffectInstances) {
            // One zeroed instance per material, so this array can be indexed like the materials.
            std::vector<D3DXEFFECTINSTANCE> none(x.materials.size(), D3DXEFFECTINSTANCE{});
            effects = Ref<ID3DXBuffer>(
                CreateBuffer(none.data(), DWORD(none.size() * sizeof(D3DXEFFECTINSTANCE))));
            if (!effects) return E_OUTOFMEMORY;
        }
        if (ppAdjacency) *ppAdjacency = adjacency.detach();
        if (ppMaterials) *ppMaterials = materials.detach();
        if (ppEffectInstances) *ppEffectInstances = effects.detach();
        if (pNumMaterials) *pNumMaterials = DWORD(x.materials.size());
        *ppMesh = mesh.detach();
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT D3DXLoadMeshFromXW(LPCWSTR pFilename, DWORD Options, IDirect3DDevice9* pD3DDevice,
                           LPD3DXBUFFER* ppAdjacency, LPD3DXBUFFER* ppMaterials,
                           LPD3DXBUFFER* ppEffectInstances, DWORD* pNumMaterials,
                           ID3DXMesh** ppMesh) {
    // D3DXLoadMeshFromXInMemory clears the outputs again, but it may not be reached when the file
    // can't be read.
    if (!ClearMeshOutputs(ppAdjacency, ppMaterials, ppEffectInstances, pNumMaterials, ppMesh))
        return D3DERR_INVALIDCALL;
    if (!pFilename || !pD3DDevice) return D3DERR_INVALIDCALL;
    return LoadFileBytes(pFilename, [&](const BYTE* data, std::size_t size) {
        return D3DXLoadMeshFromXInMemory(data, DWORD(size), Options, pD3DDevice, ppAdjacency,
                                         ppMaterials, ppEffectInstances, pNumMaterials, ppMesh);
    });
}
