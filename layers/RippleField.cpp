/*
 * Simulates a water surface on a grid of heights and velocities and turns it into vertices with
 * refracted texture coordinates. Resize sets the grid and makes the buffers, and has to come
 * before the rest. Drop only pushes velocities; Update then runs Simulate, which turns them into
 * heights, and WriteVertices, which fills the vertex buffer that Draw sends out with the fixed
 * index strip. The cells live apart from the device buffers, so the water can outlast a release of
 * the buffers.
 */
#include "layers/RippleField.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/win32/crt_random.h"
#include "player/CurrentDevice.h"
#include "scene/NumericConvert.h"

namespace {

// A grid side from a computed float: NaN and negatives give 0, the rest at most MaxCells.
unsigned int SideOf(float v) {
    // A negated test, because NaN fails every ordered comparison. The cap comes before the cast,
    // as converting a float too large for the type is undefined.
    if (!(v >= 0.0f)) return 0;
    if (v >= float(RippleField::MaxCells)) return RippleField::MaxCells;
    return static_cast<unsigned int>(v);
}

void Normalise(float& x, float& y, float& z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    // A zero vector is left alone, since dividing it would give NaN.
    if (length > 0.0f) {
        x /= length;
        y /= length;
        z /= length;
    }
}

}  // namespace

RippleField::RippleField() : cells(16) {}

const RippleField::RefractionTable& RippleField::SharedTable() {
    static const RefractionTable shared = [] {
        RefractionTable t{};
        for (int i = 0; i < 256; ++i) {
            // The entry number stands for the cosine between the view and the normal. It ends at
            // 255 / 256, so both sines stay above 0 and can be divided by.
            const float c0 = float(i) / 256.0f;
            const float s0 = float(std::sin(std::acos(double(c0))));
            const float s1 = s0 / 1.333f;
            const float c1 = float(std::cos(std::asin(double(s1))));
            // Snell's law with the ratio 1.333. WriteVertices forms (normal x refract + direction
            // to the eye) x refractNormal, which gives the refracted ray, about one unit long and
            // pointing down into the water.
            t[i].refract = c1 * (s0 / s1) - c0;
            t[i].refractNormal = -(s1 / s0);
            // Alpha falls with the cube of the cosine's distance from 1: entry 0 (a grazing view)
            // gives 253, entry 128 gives 127^3 >> 16 = 31, and entry 255 gives 0.
            const std::uint32_t k = std::uint32_t(255 - i);
            t[i].diffuse = ((k * k * k) >> 16) << 24;
        }
        return t;
    }();
    return shared;
}

void RippleField::BuildRefractionTable() {
    if (!table) table = &SharedTable();
}

void RippleField::SetStepFactor(float f) {
    // The wish is kept apart from the step in use because the limit moves with the damping. A step
    // of 11.9 is held at 11.389 while the damping is 0.9 and comes back to 11.9 when SetDamping
    // raises it to 0.9999.
    requestedStep = std::isfinite(f) ? std::max(f, 0.0f) : 1.0f;
    stepFactor = std::min(requestedStep, StepLimit(damping));
}

void RippleField::SetDamping(float d) {
    damping = std::isfinite(d) ? std::clamp(d, 0.0f, MaxDamping) : 0.99f;
    stepFactor = std::min(requestedStep, StepLimit(damping));
}

void RippleField::Resize(float w, float h, float rowFactor, float columnFactor) {
    columns = SideOf(columnFactor * 128.0f);
    // An 800 x 600 surface with both factors 1 gives 128 columns and 0.75 x 128 = 96 rows. A zero
    // width makes the quotient infinite or NaN, which SideOf turns into a usable side.
    rows = SideOf(h / w * float(columns) * rowFactor);
    columns = std::max(columns & ~1u, MinSide);
    rows = std::max(rows & ~1u, MinSide);
    // Both sides may be at the cap, so the product is taken in 64 bits.
    if (std::uint64_t(columns) * rows > MaxCells) {
        // Columns give way first, and rows only if that leaves too few columns: 128 x 65,536 would
        // leave one column, so the grid becomes 4 x 16,384.
        columns = (MaxCells / rows) & ~1u;
        if (columns < MinSide) {
            columns = MinSide;
            rows = (MaxCells / MinSide) & ~1u;
        }
    }
    cellCount = columns * rows;
    vertexCount = cellCount;
    indexCount = 2 * cellCount;
    width = w;
    height = h;
    inverseWidth = w != 0.0f ? 1.0f / w : 0.0f;
    inverseHeight = h != 0.0f ? 1.0f / h : 0.0f;
    cells.assign(cellCount, Cell{});
    // CreateBuffers makes only missing buffers, so the old ones, sized for the old grid, have to
    // go first.
    ReleaseBuffers();
    CreateBuffers();
}

// Each ring runs right along the top, down the right side, left along the bottom and up the left
// side, and every step emits an outer point and its inner neighbour. On a 4 x 4 grid the first
// ring gives 8 + 6 + 6 + 4 = 24 indices and the second 4 + 2 + 2 = 8, together the 32 expected.
// The ring then shrinks by two each way and starts one cell further in, which keeps the strip
// unbroken.
std::vector<std::uint16_t> RippleField::SpiralIndices(unsigned int columnCount,
                                                      unsigned int rowCount) {
    const unsigned int total = 2 * columnCount * rowCount;
    std::vector<std::uint16_t> out;
    out.reserve(total);
    const int W = int(columnCount);
    int u = 0, v = 0, m = int(columnCount), k = int(rowCount);
    auto emit = [&](int a, int b) {
        if (out.size() + 2 > total) return;
        out.push_back(std::uint16_t(unsigned(a) & 0xFFFFu));
        out.push_back(std::uint16_t(unsigned(b) & 0xFFFFu));
    };
    unsigned int n = 0;
    while (n < total && (m > 0 || k > 0)) {
        if (m > 0) {
            for (int i = 0; i < m; ++i, ++u) emit(W * v + u, W * (v + 1) + u);
            n += 2 * unsigned(m);
        }
        u -= 1;
        v += 1;
        if (k > 1) {
            for (int i = 0; i < k - 1; ++i, ++v) emit(W * v + u, W * v + u - 1);
            n += 2 * unsigned(k) - 2;
        }
        v -= 1;
        u -= 1;
        if (m > 1) {
            for (int i = 0; i < m - 1; ++i, --u) emit(W * v + u, W * (v - 1) + u);
            n += 2 * unsigned(m) - 2;
        }
        u += 1;
        v -= 1;
        if (k > 2) {
            for (int i = 0; i < k - 2; ++i, --v) emit(W * v + u, W * v + u + 1);
            n += 2 * unsigned(k) - 4;
        }
        k -= 2;
        m -= 2;
        u += 1;
        v += 1;
    }
    const unsigned int cellTotal = columnCount * rowCount;
    for (std::uint16_t& index : out)
        if (index >= cellTotal) index = 0;
    // Padding with index 0 adds only triangles without area, and the fixed length is what
    // CreateBuffers relies on when it copies the strip into the index buffer.
    out.resize(total, 0);
    return out;
}

HRESULT RippleField::CreateBuffers() {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) return D3DERR_INVALIDCALL;
    if (!indexBuffer) {
        HRESULT hr = device->CreateIndexBuffer(2 * indexCount, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                               indexBuffer.Out(), nullptr);
        if (FAILED(hr)) return hr;
        void* data = nullptr;
        hr = indexBuffer->Lock(0, 0, &data, 0);
        if (FAILED(hr)) return hr;
        const std::vector<std::uint16_t> strip = SpiralIndices(columns, rows);
        std::memcpy(data, strip.data(), strip.size() * sizeof(std::uint16_t));
        indexBuffer->Unlock();
    }
    if (!vertexBuffer) {
        HRESULT hr = device->CreateVertexBuffer(sizeof(Vertex) * vertexCount, D3DUSAGE_DYNAMIC, Fvf,
                                                D3DPOOL_DEFAULT, vertexBuffer.Out(), nullptr);
        if (FAILED(hr)) return hr;
    }
    return D3D_OK;
}

// Direct3D 9 wants default-pool buffers gone before a device reset. The cells stay, so
// CreateBuffers is enough to go on afterwards.
void RippleField::ReleaseBuffers() {
    indexBuffer.Release();
    vertexBuffer.Release();
}

void RippleField::Release() {
    ReleaseBuffers();
    // Swapping with an empty vector gives the memory back, which clear() need not do. Until the
    // next Resize the size checks make Drop, Simulate and WriteVertices return early.
    std::vector<Cell>().swap(cells);
}

void RippleField::Drop() {
    // A grid without an inner cell takes no drop (the random position needs columns - 2 > 0).
    if (columns < 3 || rows < 3 || cells.size() < std::size_t(columns) * rows) return;
    // Columns 1 to columns - 2, and rows likewise, so that all eight neighbours exist.
    const unsigned int col = unsigned(platform::Rand()) % (columns - 2) + 1;
    const unsigned int row = unsigned(platform::Rand()) % (rows - 2) + 1;
    auto at = [&](unsigned int r, unsigned int c) -> Cell& { return cells[r * columns + c]; };
    // The nine weights add up to 1 (0.25 + 4 x 0.125 + 4 x 0.0625), so the whole push equals the
    // strength. It is subtracted from what is there, and overlapping drops add up.
    at(row, col).velocity -= dropStrength * 0.25f;
    at(row, col - 1).velocity -= dropStrength * 0.125f;
    at(row, col + 1).velocity -= dropStrength * 0.125f;
    at(row - 1, col).velocity -= dropStrength * 0.125f;
    at(row + 1, col).velocity -= dropStrength * 0.125f;
    at(row - 1, col - 1).velocity -= dropStrength * 0.0625f;
    at(row - 1, col + 1).velocity -= dropStrength * 0.0625f;
    at(row + 1, col - 1).velocity -= dropStrength * 0.0625f;
    at(row + 1, col + 1).velocity -= dropStrength * 0.0625f;
}

void RippleField::Simulate() {
    if (cells.size() < std::size_t(columns) * rows || cellCount == 0) return;
    const unsigned int C = columns, R = rows;
    for (int pass = 0; pass < 4; ++pass) {
        float sum = 0.0f;
        for (unsigned int y = 0; y < R; ++y) {
            const unsigned int up = (y == 0 ? R - 1 : y - 1) * C;
            const unsigned int here = y * C;
            const unsigned int down = (y + 1 == R ? 0 : y + 1) * C;
            for (unsigned int x = 0; x < C; ++x) {
                Cell& cell = cells[here + x];
                // The border is held flat, so waves bounce off it; the wrapped row offsets are not
                // used for these cells.
                if (y == 0 || y + 1 == R || x == 0 || x + 1 == C) {
                    cell.height = 0.0f;
                    cell.velocity = 0.0f;
                } else {
                    const unsigned int l = x - 1, r = x + 1;
                    const float diagonal = cells[up + l].height + cells[up + r].height +
                                           cells[down + l].height + cells[down + r].height;
                    const float edge = cells[up + x].height + cells[down + x].height +
                                       cells[here + l].height + cells[here + r].height;
                    // The weights 4 / 12 + 4 / 6 add up to 1, so level water feels no pull at any
                    // height. A lone cell at height 1 among zeros has target 0 and gains velocity
                    // -0.25. Inner heights move only in the second loop, so inner cells do not see
                    // each other half updated.
                    const float target = diagonal * 0.083333336f + edge * 0.16666667f;
                    cell.velocity = (target - cell.height) * 0.25f + damping * cell.velocity;
                }
                sum += cell.height + cell.velocity;
            }
        }
        meanLevel = sum / float(cellCount);
        // Taking off the mean stops the whole surface from drifting up or down; with a step factor
        // of 1 it brings the average height back to zero, apart from rounding.
        for (Cell& cell : cells) cell.height = cell.velocity * stepFactor - meanLevel + cell.height;
    }
}

// The buffer at `out` must hold columns x rows vertices. The surface is centred on the origin in x
// and z, with y as the water height.
void RippleField::WriteVertices(Vertex* out, float eyeX, float eyeY, float eyeZ) const {
    if (cells.size() < std::size_t(columns) * rows) return;
    const RefractionTable& t = table ? *table : SharedTable();
    const unsigned int C = columns, R = rows;
    const float dx = width / float(C - 1);
    const float dz = height / float(R - 1);
    // Pulls the coordinates towards the centre of the picture. At depth 0.2 the factor is 0.99, so
    // an unshifted left edge reads 0.005 instead of 0.
    const float depthScale = 1.0f - refractionDepth * 0.05f;
    float z = -height / 2.0f;
    for (unsigned int y = 0; y < R; ++y, z += dz) {
        const unsigned int up = (y == 0 ? R - 1 : y - 1) * C;
        const unsigned int here = y * C;
        const unsigned int down = (y + 1 == R ? 0 : y + 1) * C;
        float x = -width / 2.0f;
        for (unsigned int c = 0; c < C; ++c, x += dx) {
            const unsigned int l = c == 0 ? C - 1 : c - 1;
            const unsigned int r = c + 1 == C ? 0 : c + 1;
            auto h = [&](unsigned int row, unsigned int col) { return cells[row + col].height; };
            // The shared diagonal lets nx come out as the three left heights less the three right
            // ones, and nz as the three upper less the three lower. Level water gives (0, 1, 0).
            const float d1 = h(up, l) - h(down, r);
            float nx = d1 - (h(up, r) - h(down, l)) + (h(here, l) - h(here, r));
            float ny = 1.0f;
            float nz = d1 + (h(up, c) - h(down, c)) + (h(up, r) - h(down, l));
            Normalise(nx, ny, nz);
            const float py = h(here, c);
            float ex = eyeX - x, ey = eyeY - py, ez = eyeZ - z;
            Normalise(ex, ey, ez);
            // A view from below the surface has a negative cosine and is held at entry 0.
            const int index = RoundToInt((ex * nx + ey * ny + ez * nz) * 255.0f);
            const RefractionEntry& e = t[std::size_t(std::clamp(index, 0, 255))];
            const float tx = (nx * e.refract + ex) * e.refractNormal;
            const float ty = (ny * e.refract + ey) * e.refractNormal;
            const float tz = (nz * e.refract + ez) * e.refractNormal;
            // The refracted ray is followed to the far side of a sphere of radius 35 (1225 = 35 x
            // 35) centred 20 above the origin: B and Q are terms of the quadratic for the
            // distance. Looking straight down at level water in the middle, B is about 40 and Q
            // -3300, so the distance is (70 - 40) / 2 = 15, and a depth of 0.2 makes it 3.
            const float dy = py - 20.0f;
            const float B = 2.0f * (ty * dy + tx * x + tz * z);
            const float Q = 4.0f * (dy * dy + x * x + z * z - 1225.0f);
            // A ray that misses the sphere gets the nearest point of its reach.
            const float k = (std::sqrt(std::max(B * B - Q, 0.0f)) - B) * 0.5f * refractionDepth;
            Vertex& v = out[here + c];
            v.x = x;
            v.y = py;
            v.z = z;
            v.nx = nx;
            v.ny = ny;
            v.nz = nz;
            v.diffuse = e.diffuse;
            v.u = depthScale * ((tx * k + x) * inverseWidth) + 0.5f;
            v.v = depthScale * ((tz * k + z) * inverseHeight) + 0.5f;
        }
    }
}

// The simulation runs even without a vertex buffer, so the water keeps moving while the buffers
// are released.
void RippleField::Update(float eyeX, float eyeY, float eyeZ) {
    Simulate();
    if (!vertexBuffer) return;
    void* data = nullptr;
    if (FAILED(vertexBuffer->Lock(0, 0, &data, 0))) return;
    WriteVertices(static_cast<Vertex*>(data), eyeX, eyeY, eyeZ);
    vertexBuffer->Unlock();
}

HRESULT RippleField::Draw() {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device || !vertexBuffer || !indexBuffer) return D3DERR_INVALIDCALL;
    // A strip needs three indices for its first triangle.
    if (indexCount < 3) return D3D_OK;
    // Sets neither texture nor render states; those are the caller's. The first call that fails
    // ends the chain, and its code is returned.
    HRESULT hr = device->SetFVF(Fvf);
    if (SUCCEEDED(hr)) hr = device->SetStreamSource(0, vertexBuffer.Get(), 0, sizeof(Vertex));
    if (SUCCEEDED(hr)) hr = device->SetIndices(indexBuffer.Get());
    if (SUCCEEDED(hr))
        hr =
            device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 0, vertexCount, 0, indexCount - 2);
    return FAILED(hr) ? hr : D3D_OK;
}
