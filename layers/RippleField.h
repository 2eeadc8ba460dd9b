// RippleField: a height-field water surface simulated on the processor and drawn as one
// 16-bit triangle strip that spirals over the grid; every vertex carries a refracted texture
// coordinate, so the picture drawn with it looks seen through the water.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "scene/ComHolder.h"

class RippleField {
public:
    struct Cell {
        float height = 0.0f;
        float velocity = 0.0f;
    };
    // 36 bytes, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1.
    struct Vertex {
        float x, y, z;
        float nx, ny, nz;
        D3DCOLOR diffuse;
        float u, v;
    };
    static constexpr DWORD Fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    static_assert(sizeof(Vertex) == 36 && Fvf == 338);

    struct RefractionEntry {
        float refract;
        float refractNormal;
        D3DCOLOR diffuse;
    };
    using RefractionTable = std::array<RefractionEntry, 256>;

    // Every index of a strip must fit 16 bits.
    static constexpr unsigned int MaxCells = 65536;
    // The smallest grid: a drop needs an inner cell with all eight neighbours.
    static constexpr unsigned int MinSide = 4;
    // The loop is a linear step on each wave of the grid; it stays bounded while the damping
    // is below 1 and the stiffest wave (the grid's own checkerboard, whose pull is 1/3 of its
    // height) keeps step x 4/3 below 8 x (1 + damping). Values past these are held at the
    // edge: the damping at 0.9999 (the largest the layer's map gives, raw 105), the step a
    // thousandth inside its bound for the current damping (11.987 at 0.9999, 11.389 at 0.9).
    static constexpr float MaxDamping = 0.9999f;
    static float StepLimit(float damping) { return 6.0f * (1.0f + damping) * 0.999f; }

    RippleField();
    RippleField(const RippleField&) = delete;
    RippleField& operator=(const RippleField&) = delete;

    // The process's shared table, filled on first use.
    static const RefractionTable& SharedTable();
    void BuildRefractionTable();

    // Sizes the grid for a w x h surface (columns from the column factor, rows from the
    // aspect and the row factor, both even, at least MinSide, at most MaxCells points), clears
    // the cells and makes the buffers again.
    void Resize(float w, float h, float rowFactor, float columnFactor);
    HRESULT CreateBuffers();
    void ReleaseBuffers();
    // The buffers and the cells (Resize makes both again).
    void Release();
    // One random drop, nine cells weighted to the strength.
    void Drop();
    // Four simulation passes, then the vertex buffer rewritten from the cells.
    void Update(float eyeX, float eyeY, float eyeZ);
    HRESULT Draw();

    // The simulation and the vertex computation on their own (Update runs both).
    void Simulate();
    void WriteVertices(Vertex* out, float eyeX, float eyeY, float eyeZ) const;

    // The strip over a columns x rows grid, ring by ring inwards: 2 x cells indices, each
    // below the cell count.
    static std::vector<std::uint16_t> SpiralIndices(unsigned int columns, unsigned int rows);

    void SetStepFactor(float f);
    void SetDropStrength(float s) { dropStrength = s; }
    void SetDamping(float d);
    void SetRefractionDepth(float d) { refractionDepth = d; }
    float StepFactor() const { return stepFactor; }
    float Damping() const { return damping; }

    unsigned int Columns() const { return columns; }
    unsigned int Rows() const { return rows; }
    unsigned int CellCount() const { return cellCount; }
    unsigned int IndexCount() const { return indexCount; }
    unsigned int VertexCount() const { return vertexCount; }
    float Width() const { return width; }
    float Height() const { return height; }
    float MeanLevel() const { return meanLevel; }
    std::vector<Cell>& Cells() { return cells; }
    IDirect3DVertexBuffer9* VertexBuffer() const { return vertexBuffer.Get(); }
    IDirect3DIndexBuffer9* IndexBuffer() const { return indexBuffer.Get(); }

private:
    float width = 0.0f;
    float height = 0.0f;
    float inverseWidth = 1.0f;
    float inverseHeight = 1.0f;
    float meanLevel = 0.0f;
    unsigned int indexCount = 0;
    unsigned int vertexCount = 0;
    std::vector<Cell> cells;
    const RefractionTable* table = nullptr;
    unsigned int columns = 4;
    unsigned int rows = 4;
    unsigned int cellCount = 16;
    ComHolder<IDirect3DIndexBuffer9> indexBuffer;
    ComHolder<IDirect3DVertexBuffer9> vertexBuffer;
    float stepFactor = 1.0f;
    float requestedStep = 1.0f;  // the step as set; stepFactor holds it within the bound
    float dropStrength = 0.5f;
    float damping = 0.99f;
    float refractionDepth = 0.2f;
};
