// Work on a mesh's contents: vertex normals, in-place optimisation (compaction, sorting by
// subset, vertex-cache ordering) and bounding spheres.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>

#include "platform/d3dx9/mesh.h"

namespace platform::d3dx9 {
namespace {

constexpr DWORD NoFace = 0xFFFFFFFFu;

D3DXVECTOR3 PositionAt(const std::vector<BYTE>& vertices, UINT stride, DWORD v) {
    D3DXVECTOR3 p;
    std::memcpy(&p, vertices.data() + std::size_t(v) * stride, sizeof(p));
    return p;
}

// Accepts NoFace or a face number below faces in each of the three slots per face; ComputeNormals
// and OptimizeInplace then use the entries as subscripts without another check.
bool AdjacencyValid(const DWORD* adjacency, DWORD faces) {
    for (std::size_t i = 0; i < std::size_t(faces) * 3; ++i)
        if (adjacency[i] != NoFace && adjacency[i] >= faces) return false;
    return true;
}

// Finds the representative of v's set; a root is its own parent. Each step points v at its
// grandparent, so chains shorten as they are walked: with 3 -> 2 -> 1 -> 0, looking up 3 sets
// parent[3] to 1 and goes on from there.
DWORD Root(std::vector<DWORD>& parent, DWORD v) {
    while (parent[v] != v) {
        parent[v] = parent[parent[v]];
        v = parent[v];
    }
    return v;
}

// Orders faces for a 32-entry vertex cache, one subset at a time: each step takes the
// face whose vertices score best, a vertex scoring by its place in the cache (the three
// most recent equally) and by how few faces still need it. The cache carries over from
// one subset to the next, as it would on the device.
class CacheOrder {
public:
    static constexpr int CacheSize = 32;
    // Candidates per step: the faces of the most recent cache entries, a few per vertex;
    // bounds the work around shared vertices.
    static constexpr std::size_t CandidateVertices = 16;
    static constexpr std::size_t FacesPerVertex = 8;

    // Only a reference to indices is kept, so that vector must outlive this object and stay
    // unchanged between calls to Order.
    CacheOrder(const std::vector<WORD>& indices, DWORD vertexCount)
        : indices(indices),
          facesOf(vertexCount),
          facesLeft(vertexCount, 0),
          cachePos(vertexCount, -1),
          score(vertexCount, -1.0f) {
        // Places 0 to 2 score 0.75, place 3 scores 1.0, and the score then falls to about 0.006 at
        // place 31. The corners of the face just drawn thus rank below slightly older ones.
        for (int pos = 0; pos < CacheSize; ++pos)
            positionScore[pos] =
                pos < 3 ? 0.75f : std::pow(1.0f - float(pos - 3) / float(CacheSize - 3), 1.5f);
    }

    // Returns `faces` (of one subset) reordered.
    std::vector<DWORD> Order(const std::vector<DWORD>& faces) {
        // facesOf, done and best hold positions in faces, not face numbers. By the time Order
        // returns, facesOf is empty and facesLeft is zero again for these vertices, which the next
        // subset relies on.
        std::vector<DWORD> touched;
        for (std::size_t i = 0; i < faces.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                DWORD v = indices[3 * faces[i] + k];
                if (facesOf[v].empty()) touched.push_back(v);
                facesOf[v].push_back(DWORD(i));
                ++facesLeft[v];
            }
        for (DWORD v : touched) UpdateScore(v);
        for (DWORD v : cache) UpdateScore(v);
        std::vector<bool> done(faces.size(), false);
        std::vector<DWORD> ordered;
        ordered.reserve(faces.size());
        std::size_t scan = 0;
        while (ordered.size() < faces.size()) {
            // Best face among those touching cached vertices; else the next one not drawn.
            DWORD best = NoFace;
            // An undrawn face beats -1, since each of its corners still has a face left and so
            // scores above zero.
            float bestScore = -1;
            for (std::size_t c = 0; c < cache.size() && c < CandidateVertices; ++c) {
                std::vector<DWORD>& list = facesOf[cache[c]];
                for (std::size_t i = 0; i < list.size() && i < FacesPerVertex;) {
                    // Drawn faces are removed only when met here. The last entry moves into the
                    // gap, so i stays put to look at it, and the FacesPerVertex limit counts
                    // undrawn faces only.
                    if (done[list[i]]) {
                        list[i] = list.back();
                        list.pop_back();
                        continue;
                    }
                    float s = FaceScore(faces[list[i]]);
                    if (s > bestScore) {
                        bestScore = s;
                        best = list[i];
                    }
                    ++i;
                }
            }
            // Happens when the cache is empty or the vertices searched have no undrawn face. An
            // undrawn face must exist while ordered is short, so the scan stops in range, and it
            // never needs to go back.
            if (best == NoFace) {
                while (done[scan]) ++scan;
                best = DWORD(scan);
            }
            done[best] = true;
            DWORD face = faces[best];
            ordered.push_back(face);
            // Corners go in from last to first, so corner 0 ends up in front. Erasing before
            // inserting keeps a vertex in the cache once; the cache can reach 35 entries before it
            // is trimmed below.
            for (int k = 2; k >= 0; --k) {
                DWORD v = indices[3 * face + k];
                --facesLeft[v];
                auto at = std::find(cache.begin(), cache.end(), v);
                if (at != cache.end()) cache.erase(at);
                cache.insert(cache.begin(), v);
            }
            dropped.clear();
            if (cache.size() > std::size_t(CacheSize)) {
                dropped.assign(cache.begin() + CacheSize, cache.end());
                cache.resize(CacheSize);
            }
            for (std::size_t i = 0; i < cache.size(); ++i) cachePos[cache[i]] = int(i);
            // Without the reset, a vertex pushed out would go on scoring for its old place.
            for (DWORD v : dropped) {
                cachePos[v] = -1;
                UpdateScore(v);
            }
            for (DWORD v : cache) UpdateScore(v);
        }
        for (DWORD v : touched) facesOf[v].clear();
        return ordered;
    }

private:
    // A vertex at place 3 with one face left scores 1.0 + 2.0 = 3.0; one outside the cache with
    // four left scores 0 + 1.0. Nearly finished vertices therefore get completed first. Zero faces
    // left is handled apart, which also avoids a division by zero. Call this after cachePos or
    // facesLeft changes.
    void UpdateScore(DWORD v) {
        if (facesLeft[v] == 0) {
            score[v] = -1;
            return;
        }
        int pos = cachePos[v];
        score[v] = (pos >= 0 ? positionScore[pos] : 0.0f) + 2.0f / std::sqrt(float(facesLeft[v]));
    }
    float FaceScore(DWORD face) const {
        return score[indices[3 * face]] + score[indices[3 * face + 1]] +
               score[indices[3 * face + 2]];
    }

    const std::vector<WORD>& indices;
    std::vector<std::vector<DWORD>> facesOf;  // per vertex, the subset's faces using it
    std::vector<DWORD> facesLeft;
    std::vector<int> cachePos;
    std::vector<float> score;
    std::vector<DWORD> cache;
    std::vector<DWORD> dropped;
    float positionScore[CacheSize];
};

}  // namespace

// Sums the unit normals of the faces around each point, weighted by the face's angle at that
// corner, and gives the normalized sum to each vertex of the point. Without adjacency each vertex
// is its own point, so duplicated vertices along a seam get separate normals. Replace rewrites the
// subset ids too, so an open attribute lock refuses the call.
HRESULT Mesh::ComputeNormals(const DWORD* adjacency) {
    if (layout.normal < 0 || attributeLocks > 0) return D3DERR_INVALIDCALL;
    if (adjacency && !AdjacencyValid(adjacency, numFaces)) return D3DERR_INVALIDCALL;
    std::vector<BYTE> vertices;
    std::vector<WORD> indices;
    HRESULT hr = ReadValid(&vertices, &indices);
    if (FAILED(hr)) return hr;

    // Vertices joined through adjacent faces' shared edges are one point.
    std::vector<DWORD> point(numVertices);
    std::iota(point.begin(), point.end(), 0);
    if (adjacency) {
        for (DWORD f = 0; f < numFaces; ++f)
            for (int e = 0; e < 3; ++e) {
                DWORD g = adjacency[3 * f + e];
                if (g == NoFace) continue;
                for (int j = 0; j < 3; ++j) {
                    if (adjacency[3 * g + j] != f) continue;
                    // The shared edge runs the other way in g, so its ends match crosswise: if f
                    // has 0 to 1 and g has 7 to 5, vertex 0 joins 5 and vertex 1 joins 7.
                    DWORD a = indices[3 * f + e], b = indices[3 * f + (e + 1) % 3];
                    DWORD c = indices[3 * g + j], d = indices[3 * g + (j + 1) % 3];
                    point[Root(point, a)] = Root(point, d);
                    point[Root(point, b)] = Root(point, c);
                    break;
                }
            }
        for (DWORD v = 0; v < numVertices; ++v) point[v] = Root(point, v);
    }

    std::vector<D3DXVECTOR3> sum(numVertices, D3DXVECTOR3(0, 0, 0));
    for (DWORD f = 0; f < numFaces; ++f) {
        DWORD corner[3] = {indices[3 * f], indices[3 * f + 1], indices[3 * f + 2]};
        D3DXVECTOR3 p[3];
        for (int k = 0; k < 3; ++k) p[k] = PositionAt(vertices, layout.size, corner[k]);
        D3DXVECTOR3 e1 = p[1] - p[0], e2 = p[2] - p[0], n;
        D3DXVec3Cross(&n, &e1, &e2);
        if (D3DXVec3Length(&n) == 0) continue;
        D3DXVec3Normalize(&n, &n);
        for (int k = 0; k < 3; ++k) {
            D3DXVECTOR3 a = p[(k + 1) % 3] - p[k], b = p[(k + 2) % 3] - p[k];
            float la = D3DXVec3Length(&a), lb = D3DXVec3Length(&b);
            if (la == 0 || lb == 0) continue;
            // Rounding can take the cosine just past 1, where acos gives NaN.
            float c = std::clamp(D3DXVec3Dot(&a, &b) / (la * lb), -1.0f, 1.0f);
            // Weighting by angle makes the result independent of how a flat area is split: two 45
            // degree corners add as much as one of 90.
            sum[point[corner[k]]] += n * std::acos(c);
        }
    }
    for (DWORD v = 0; v < numVertices; ++v) {
        D3DXVECTOR3 n;
        D3DXVec3Normalize(&n, &sum[point[v]]);
        std::memcpy(vertices.data() + std::size_t(v) * layout.size + layout.normal, &n, sizeof(n));
    }
    return Replace(vertices, indices, attributes);
}

// Settles the face order first, numbers the vertices from it, then builds the new contents in
// separate vectors for Replace. The caller's arrays are filled only after Replace succeeds. Corner
// order within a face is kept, so winding and the meaning of each adjacency slot are too.
HRESULT Mesh::OptimizeInplace(DWORD Flags, const DWORD* pAdjacencyIn, DWORD* pAdjacencyOut,
                              DWORD* pFaceRemap, LPD3DXBUFFER* ppVertexRemap) {
    if (ppVertexRemap) *ppVertexRemap = nullptr;
    constexpr DWORD Known = D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE;
    if ((Flags & ~Known) || attributeLocks > 0) return D3DERR_INVALIDCALL;
    if (pAdjacencyIn && !AdjacencyValid(pAdjacencyIn, numFaces)) return D3DERR_INVALIDCALL;
    bool compact = Flags & D3DXMESHOPT_COMPACT;
    bool cache = Flags & D3DXMESHOPT_VERTEXCACHE;
    // Cache ordering works on one subset at a time, so it implies sorting.
    bool sort = cache || (Flags & D3DXMESHOPT_ATTRSORT);
    DWORD oldFaces = numFaces;
    try {
        std::vector<BYTE> vertices;
        std::vector<WORD> indices;
        HRESULT hr = ReadValid(&vertices, &indices);
        if (FAILED(hr)) return hr;

        // New face order: kept faces, by subset when sorting, cache-ordered per subset.
        std::vector<DWORD> faces;
        for (DWORD f = 0; f < numFaces; ++f) {
            WORD a = indices[3 * f], b = indices[3 * f + 1], c = indices[3 * f + 2];
            if (compact && (a == b || b == c || a == c)) continue;
            faces.push_back(f);
        }
        if (faces.empty()) return D3DERR_INVALIDCALL;
        if (sort)
            std::stable_sort(faces.begin(), faces.end(),
                             [&](DWORD x, DWORD y) { return attributes[x] < attributes[y]; });
        if (cache) {
            CacheOrder order(indices, numVertices);
            for (std::size_t first = 0; first < faces.size();) {
                std::size_t end = first;
                while (end < faces.size() && attributes[faces[end]] == attributes[faces[first]])
                    ++end;
                std::vector<DWORD> group(faces.begin() + first, faces.begin() + end);
                group = order.Order(group);
                std::copy(group.begin(), group.end(), faces.begin() + first);
                first = end;
            }
        }

        // New vertex numbers: in order of first use when cache-ordering, else the old order;
        // compaction drops the unused ones, otherwise they follow the used ones.
        std::vector<DWORD> newIndex(numVertices, NoFace);
        std::vector<DWORD> oldOfNew;
        if (cache) {
            for (DWORD f : faces)
                for (int k = 0; k < 3; ++k) {
                    WORD v = indices[3 * f + k];
                    // If the first two faces are (4,2,7) and (7,2,9), old vertices 4, 2, 7 and 9
                    // become 0, 1, 2 and 3.
                    if (newIndex[v] == NoFace) {
                        newIndex[v] = DWORD(oldOfNew.size());
                        oldOfNew.push_back(v);
                    }
                }
        } else {
            // Without compaction each vertex starts as used, so the numbering stays as it was.
            std::vector<bool> used(numVertices, !compact);
            for (DWORD f : faces)
                for (int k = 0; k < 3; ++k) used[indices[3 * f + k]] = true;
            for (DWORD v = 0; v < numVertices; ++v)
                if (used[v]) {
                    newIndex[v] = DWORD(oldOfNew.size());
                    oldOfNew.push_back(v);
                }
        }
        if (!compact)
            for (DWORD v = 0; v < numVertices; ++v)
                if (newIndex[v] == NoFace) {
                    newIndex[v] = DWORD(oldOfNew.size());
                    oldOfNew.push_back(v);
                }

        std::vector<BYTE> newVertices(oldOfNew.size() * layout.size);
        for (std::size_t v = 0; v < oldOfNew.size(); ++v)
            std::memcpy(newVertices.data() + v * layout.size,
                        vertices.data() + std::size_t(oldOfNew[v]) * layout.size, layout.size);
        std::vector<WORD> newIndices(faces.size() * 3);
        std::vector<DWORD> newAttributes(faces.size());
        std::vector<DWORD> newFaceOf(oldFaces, NoFace);
        for (std::size_t i = 0; i < faces.size(); ++i) {
            // The cast loses nothing: a used vertex's new number is either no higher than its old
            // 16-bit one or a count of distinct 16-bit indices.
            for (int k = 0; k < 3; ++k)
                newIndices[3 * i + k] = WORD(newIndex[indices[3 * faces[i] + k]]);
            newAttributes[i] = attributes[faces[i]];
            newFaceOf[faces[i]] = DWORD(i);
        }
        std::vector<DWORD> adjacencyOut;
        if (pAdjacencyOut) {
            adjacencyOut.assign(std::size_t(oldFaces) * 3, NoFace);
            std::vector<DWORD> computed;
            const DWORD* adjacency = pAdjacencyIn;
            if (!adjacency) {
                computed = GenerateAdjacency(vertices, layout.size, indices);
                adjacency = computed.data();
            }
            for (std::size_t i = 0; i < faces.size(); ++i)
                for (int k = 0; k < 3; ++k) {
                    // The neighbour is in the old numbering. A dropped face has NoFace in
                    // newFaceOf, so edges next to it become open.
                    DWORD g = adjacency[3 * faces[i] + k];
                    adjacencyOut[3 * i + k] = g == NoFace ? NoFace : newFaceOf[g];
                }
        }
        com::Ref<ID3DXBuffer> vertexRemap;
        // Made before Replace, so running out of memory here leaves the mesh unchanged.
        if (ppVertexRemap) {
            vertexRemap =
                com::Ref<ID3DXBuffer>(CreateBuffer(oldOfNew.data(), DWORD(oldOfNew.size() * 4)));
            if (!vertexRemap) return E_OUTOFMEMORY;
        }
        hr = Replace(newVertices, newIndices, newAttributes);
        if (FAILED(hr)) return hr;
        // pAdjacencyIn has been read in full by now, so the caller may pass one array for both.
        if (pAdjacencyOut) std::copy(adjacencyOut.begin(), adjacencyOut.end(), pAdjacencyOut);
        // Entry i names the old face now at i, and the tail is NoFace: four faces with face 1
        // dropped and no reordering give 0, 2, 3, 0xFFFFFFFF.
        if (pFaceRemap) {
            std::fill(pFaceRemap, pFaceRemap + oldFaces, NoFace);
            for (std::size_t i = 0; i < faces.size(); ++i) pFaceRemap[i] = faces[i];
        }
        if (ppVertexRemap) *ppVertexRemap = vertexRemap.detach();
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace platform::d3dx9

using platform::d3dx9::Mesh;

HRESULT D3DXComputeNormals(ID3DXBaseMesh* pMesh, const DWORD* pAdjacency) {
    auto* mesh = dynamic_cast<Mesh*>(pMesh);
    if (!mesh) return D3DERR_INVALIDCALL;
    // Mesh::ComputeNormals lets bad_alloc through; here it becomes a result code.
    try {
        return mesh->ComputeNormals(pAdjacency);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Centres the sphere on the average of the points and takes the largest distance from it as
// radius. This need not be the smallest sphere: points at x = 0, 0 and 3 give centre 1 and radius
// 2, where 1.5 would do.
HRESULT D3DXComputeBoundingSphere(const D3DXVECTOR3* pFirstPosition, DWORD NumVertices,
                                  DWORD dwStride, D3DXVECTOR3* pCenter, FLOAT* pRadius) {
    if (!pFirstPosition || !pCenter || !pRadius || NumVertices == 0 || dwStride < 12)
        return D3DERR_INVALIDCALL;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(pFirstPosition);
    auto at = [&](DWORD i) {
        D3DXVECTOR3 p;
        std::memcpy(&p, bytes + std::size_t(i) * dwStride, sizeof(p));
        return p;
    };
    // Summing in double keeps small coordinates from being lost against a large running total.
    double sx = 0, sy = 0, sz = 0;
    for (DWORD i = 0; i < NumVertices; ++i) {
        D3DXVECTOR3 p = at(i);
        sx += p.x;
        sy += p.y;
        sz += p.z;
    }
    D3DXVECTOR3 center(float(sx / NumVertices), float(sy / NumVertices), float(sz / NumVertices));
    float radius = 0;
    for (DWORD i = 0; i < NumVertices; ++i) {
        D3DXVECTOR3 d = at(i) - center;
        radius = std::max(radius, D3DXVec3Length(&d));
    }
    *pCenter = center;
    *pRadius = radius;
    return D3D_OK;
}
