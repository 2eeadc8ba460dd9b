// Render targets, read-back, locks, reference counts, device loss and Reset, and several
// devices at once, through the real offscreen device.
#include "platform/d3d9/device.h"
#include "platform/d3d9/headless.h"
#include "tests/platform/d3d9/d3d9_fixture.h"

namespace d3d9_test {
namespace {

using ResourceTest = DeviceTest;

// Draws into a texture's level, reads it back, then uses that texture as a source twice: once
// drawn on the back buffer, once copied with StretchRect. The original target and depth surface
// are fetched first, because the second half needs them bound again.
TEST_F(ResourceTest, RenderTargetSwapDrawsOffscreenAndReadsBack) {
    Ref<IDirect3DSurface9> savedRt, savedDepth;
    ASSERT_EQ(dev->GetRenderTarget(0, savedRt.out()), D3D_OK);
    ASSERT_EQ(dev->GetDepthStencilSurface(savedDepth.out()), D3D_OK);

    Ref<IDirect3DTexture9> target;
    ASSERT_EQ(dev->CreateTexture(32, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                 target.out(), nullptr),
              D3D_OK);
    Ref<IDirect3DSurface9> level;
    ASSERT_EQ(target->GetSurfaceLevel(0, level.out()), D3D_OK);
    ASSERT_EQ(dev->SetRenderTarget(0, level.get()), D3D_OK);
    // Changing the render target leaves the depth surface bound, so it is taken off explicitly.
    // The two checks that follow depend on there being none.
    ASSERT_EQ(dev->SetDepthStencilSurface(nullptr), D3D_OK);
    Ref<IDirect3DSurface9> none;
    EXPECT_EQ(dev->GetDepthStencilSurface(none.out()), D3DERR_NOTFOUND);
    EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0),
              D3DERR_INVALIDCALL);  // no depth surface

    // The viewport follows the new target, and its description gives its size.
    D3DVIEWPORT9 vp{};
    // No SetViewport call was made, so the 32x16 seen here can come only from SetRenderTarget.
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 32u);
    EXPECT_EQ(vp.Height, 16u);
    Ref<IDirect3DSurface9> current;
    ASSERT_EQ(dev->GetRenderTarget(0, current.out()), D3D_OK);
    D3DSURFACE_DESC desc{};
    current->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);

    // With lighting off and SELECTARG1 on the diffuse colour, the vertex colour reaches the target
    // unchanged, which lets the checks compare exact values. The alpha operation of stage 0
    // already defaults to SELECTARG1, so only its argument is set.
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // Alpha is zero in the clear colour and full in the quad's, so the read-back checks the alpha
    // channel as well as the colour.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FFFFFF, 1.0f, 0);
    DrawRhwColorQuad(dev.get(), 0, 0, 16, 8, 0xFF0000FF);  // top-left quarter blue
    auto offscreen = ReadSurface(dev.get(), level.get());
    // Pixels are stored row by row, so index y * 32 + x addresses (x, y). The quad fills x 0 to 15
    // and y 0 to 7: (15, 7) is its last pixel, (16, 7) the first to its right, and (31, 15) the
    // far corner of the target.
    EXPECT_EQ(offscreen[0], 0xFF0000FFu);
    EXPECT_EQ(offscreen[7 * 32 + 15], 0xFF0000FFu);
    EXPECT_EQ(offscreen[7 * 32 + 16], 0x00FFFFFFu);
    EXPECT_EQ(offscreen[15 * 32 + 31], 0x00FFFFFFu);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(target->LockRect(0, &lr, nullptr, 0),
              D3DERR_INVALIDCALL);  // render targets are not lockable

    // Back on the back buffer, the target is an ordinary texture with v = 0 at its top.
    ASSERT_EQ(dev->SetRenderTarget(0, savedRt.get()), D3D_OK);
    // The depth surface has to be back before the next line, since a clear with D3DCLEAR_ZBUFFER
    // fails without one.
    ASSERT_EQ(dev->SetDepthStencilSurface(savedDepth.get()), D3D_OK);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // The texture is bound for sampling only after it has stopped being the render target, so the
    // draw never reads the surface it writes.
    dev->SetTexture(0, target.get());
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // The area from (8, 8) to (40, 24) is 32x16 pixels, the size of the texture, so texels map one
    // to one with an offset of 8. Screen pixel (23, 15) is texel (15, 7), the last blue one, and
    // (39, 23) is texel (31, 15).
    DrawRhwTexQuad(dev.get(), 8, 8, 40, 24);
    auto screen = ReadBackBuffer(dev.get());
    EXPECT_EQ(screen[8 * Width + 8], 0xFF0000FFu);
    EXPECT_EQ(screen[15 * Width + 23], 0xFF0000FFu);
    EXPECT_EQ(screen[23 * Width + 39], 0x00FFFFFFu);

    // StretchRect scales the target into another one.
    Ref<IDirect3DSurface9> small;
    ASSERT_EQ(dev->CreateRenderTarget(16, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                      small.out(), nullptr),
              D3D_OK);
    // Null rectangles mean the whole of both surfaces. Point filtering picks texels without
    // blending, so the halved image keeps exact colours: the 16x8 blue area becomes 8x4, with (7,
    // 3) its last pixel and (8, 4) already outside.
    ASSERT_EQ(dev->StretchRect(level.get(), nullptr, small.get(), nullptr, D3DTEXF_POINT), D3D_OK);
    auto scaled = ReadSurface(dev.get(), small.get());
    EXPECT_EQ(scaled[0], 0xFF0000FFu);
    EXPECT_EQ(scaled[3 * 16 + 7], 0xFF0000FFu);
    EXPECT_EQ(scaled[4 * 16 + 8], 0x00FFFFFFu);
}

TEST_F(ResourceTest, LocksKeepTheDirect3DByteLayoutAndRejectBadRanges) {
    Ref<IDirect3DTexture9> tex;
    // A level count of 0 asks for the full chain: 4x4, 2x2 and 1x1, hence three levels, and level
    // 3 below is one past the end.
    ASSERT_EQ(dev->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, tex.out(), nullptr),
              D3D_OK);
    EXPECT_EQ(tex->GetLevelCount(), 3u);
    D3DLOCKED_RECT lr{};
    // The right and bottom edges of a RECT are exclusive. A right edge of 5 would take in column
    // 4, while the level has columns 0 to 3.
    RECT outside{2, 2, 5, 3};
    EXPECT_EQ(tex->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(tex->LockRect(3, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    RECT one{1, 2, 2, 3};
    // The rectangle holds the single texel (1, 2), and pBits points straight at it. The pitch is
    // still that of a whole row: 4 texels of 4 bytes give 16.
    ASSERT_EQ(tex->LockRect(0, &lr, &one, 0), D3D_OK);
    EXPECT_EQ(lr.Pitch, 16);
    auto* p = static_cast<BYTE*>(lr.pBits);
    p[0] = 0x11;                                                       // B
    p[1] = 0x22;                                                       // G
    p[2] = 0x33;                                                       // R
    p[3] = 0x44;                                                       // A
    EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
    ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    // The failed second lock did not nest, so one unlock ends the first lock and another has
    // nothing to release.
    EXPECT_EQ(tex->UnlockRect(0), D3DERR_INVALIDCALL);
    // Drawn texel for texel: the byte order B, G, R, A is the D3DCOLOR 0x44332211.
    dev->SetTexture(0, tex.get());
    DrawRhwTexQuad(dev.get(), 0, 0, 4, 4);
    // The index is pixel (1, 2), the texel written through the partial lock. Four different byte
    // values make any swap of channels visible.
    EXPECT_EQ(ReadBackBuffer(dev.get())[2 * Width + 1], 0x44332211u);

    Ref<IDirect3DVertexBuffer9> vb;
    ASSERT_EQ(
        dev->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, vb.out(), nullptr),
        D3D_OK);
    void* data = nullptr;
    // Bytes 60 to 67 run past the 64-byte buffer. The refused lock leaves the pointer null and the
    // buffer unlocked, which is why the unlock after it fails too.
    EXPECT_EQ(vb->Lock(60, 8, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, vb.out(), nullptr),
              D3DERR_INVALIDCALL);
    // A length of almost 4 GiB is a valid argument that cannot be allocated, so it gets the memory
    // error, while a length of zero or an oversized texture is an invalid call.
    EXPECT_EQ(dev->CreateVertexBuffer(0xFFFFFFF0u, 0, 0, D3DPOOL_MANAGED, vb.out(), nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(
        dev->CreateTexture(100000, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, tex.out(), nullptr),
        D3DERR_INVALIDCALL);
}

// A managed texture lives in GL alone: every lock reads its level back, so the bytes of each
// format come back as written, through a Reset, and a partial lock keeps what it does not
// cover.
TEST_F(ResourceTest, ManagedTexturesReadBackTheirBytesInEveryFormat) {
    // The list mixes texels of one, two and four bytes with block-compressed formats. In the X
    // formats some bits carry no colour, yet they are compared as well, so they have to survive
    // the round trip too.
    const D3DFORMAT formats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                                 D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4,
                                 D3DFMT_X4R4G4B4, D3DFMT_A8,       D3DFMT_V8U8,
                                 D3DFMT_V16U16,   D3DFMT_DXT1,     D3DFMT_DXT5};
    // With a side of 8, half the height is 4 texels, which is exactly one row of DXT blocks, so
    // the partial lock further down starts on a block boundary in the compressed formats.
    constexpr UINT Side = 8;
    for (D3DFORMAT format : formats) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        Ref<IDirect3DTexture9> tex;
        ASSERT_EQ(dev->CreateTexture(Side, Side, 1, 0, format, D3DPOOL_MANAGED, tex.out(), nullptr),
                  D3D_OK);
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
        const bool blocks = format == D3DFMT_DXT1 || format == D3DFMT_DXT5;
        // A DXT block covers 4x4 texels and the pitch spans one row of blocks, so an 8x8 level has
        // 2 rows to copy instead of 8.
        const UINT rows = blocks ? Side / 4 : Side;
        const std::size_t pitch = std::size_t(lr.Pitch);
        std::vector<BYTE> expected(pitch * rows);
        // The pattern runs 3, 10, 17 and so on, wrapping at 256. As 7 is odd, 256 consecutive
        // bytes are all different, so shifted or swapped data cannot match by chance.
        for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = BYTE(i * 7 + 3);
        std::memcpy(lr.pBits, expected.data(), expected.size());
        ASSERT_EQ(tex->UnlockRect(0), D3D_OK);

        D3DPRESENT_PARAMETERS pp = WindowedParams(Width, Height);
        // The Reset falls between the write and the next lock, so the upper half read at the end
        // has come through it.
        ASSERT_EQ(dev->Reset(&pp), D3D_OK);
        // The lower half again, with other bytes.
        RECT lower{0, LONG(Side / 2), LONG(Side), LONG(Side)};
        ASSERT_EQ(tex->LockRect(0, &lr, &lower, 0), D3D_OK);
        // The rectangle counts texels while this offset counts bytes. Half the rows is 4 of 8 for
        // plain formats and 1 of 2 for DXT, which both mean texel row 4.
        const std::size_t from = pitch * (rows / 2);
        // This pattern differs from the first one at each index: byte 128 was 131 and becomes 127.
        // Any byte of the lower half that was not rewritten would therefore show.
        for (std::size_t i = from; i < expected.size(); ++i) expected[i] = BYTE(255 - i);
        std::memcpy(lr.pBits, expected.data() + from, expected.size() - from);
        ASSERT_EQ(tex->UnlockRect(0), D3D_OK);

        ASSERT_EQ(tex->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        // The bytes are copied out before the unlock, because the pointer is valid only while the
        // level is locked.
        std::vector<BYTE> read(static_cast<BYTE*>(lr.pBits),
                               static_cast<BYTE*>(lr.pBits) + expected.size());
        tex->UnlockRect(0);
        // The upper half must still hold the first pattern and the lower half the second, so one
        // comparison covers both the Reset and the partial lock.
        EXPECT_EQ(read, expected);
    }
}

TEST_F(ResourceTest, DynamicTexturesLockAndResetResizesTheBackBuffer) {
    Ref<IDirect3DTexture9> dyn;
    // In the default pool it is the dynamic usage that makes a texture lockable. The second
    // texture differs only in lacking it, and its lock is refused.
    ASSERT_EQ(dev->CreateTexture(2, 2, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                 dyn.out(), nullptr),
              D3D_OK);
    Ref<IDirect3DTexture9> plain;
    ASSERT_EQ(
        dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, plain.out(), nullptr),
        D3D_OK);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(plain->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    // Two rounds are needed: the second discards and rewrites a texture that has already been
    // drawn, so a stale copy would show the first colour.
    for (D3DCOLOR c : {0xFF102030u, 0xFF405060u}) {
        ASSERT_EQ(dyn->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
        for (int i = 0; i < 2; ++i) {
            // Rows are reached through the returned pitch, which may be wider than the two texels
            // of a row.
            auto* row = reinterpret_cast<D3DCOLOR*>(static_cast<BYTE*>(lr.pBits) + i * lr.Pitch);
            row[0] = row[1] = c;
        }
        dyn->UnlockRect(0);
        dev->SetTexture(0, dyn.get());
        DrawRhwTexQuad(dev.get(), 0, 0, 2, 2);
        EXPECT_EQ(ReadBackBuffer(dev.get())[Width + 1], c);
    }
    // A partial lock keeps what it does not cover.
    RECT corner{1, 1, 2, 2};
    // The rectangle is the one texel (1, 1), so pBits addresses it directly. Texel (0, 0) must
    // keep 0xFF405060 from the second round of the loop.
    ASSERT_EQ(dyn->LockRect(0, &lr, &corner, 0), D3D_OK);
    *static_cast<D3DCOLOR*>(lr.pBits) = 0xFFFFFFFF;
    dyn->UnlockRect(0);
    DrawRhwTexQuad(dev.get(), 0, 0, 2, 2);
    auto px = ReadBackBuffer(dev.get());
    EXPECT_EQ(px[0], 0xFF405060u);
    EXPECT_EQ(px[Width + 1], 0xFFFFFFFFu);

    D3DPRESENT_PARAMETERS pp = WindowedParams(40, 30);
    // The viewport is not set by hand after this, so the 40x30 read below shows that Reset resizes
    // it along with the back buffer.
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    Ref<IDirect3DSurface9> bb;
    dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, bb.out());
    D3DSURFACE_DESC desc{};
    bb->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 40u);
    EXPECT_EQ(desc.Height, 30u);
    D3DVIEWPORT9 vp{};
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 40u);
    EXPECT_EQ(vp.Height, 30u);
    pp.AutoDepthStencilFormat = D3DFMT_A8R8G8B8;  // not a depth format: the reset fails
    EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);
    // A failed Reset does not return the device to its earlier working state: it stays unusable
    // until a later Reset succeeds.
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
}

TEST_F(ResourceTest, DrawsThatWouldReadPastTheirBuffersFail) {
    using V = RhwColorVertex;
    Ref<IDirect3DVertexBuffer9> vb;
    ASSERT_EQ(dev->CreateVertexBuffer(4 * sizeof(V), D3DUSAGE_WRITEONLY, RhwColorFvf,
                                      D3DPOOL_MANAGED, vb.out(), nullptr),
              D3D_OK);
    Ref<IDirect3DIndexBuffer9> ib;
    // Twelve bytes hold six 16-bit indices, exactly the two triangles written below.
    ASSERT_EQ(dev->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                     ib.out(), nullptr),
              D3D_OK);
    WORD* idx = nullptr;
    // Offset and size both 0 lock the whole buffer.
    ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0), D3D_OK);
    const WORD quad[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(idx, quad, sizeof(quad));
    ib->Unlock();
    dev->SetFVF(RhwColorFvf);
    dev->SetStreamSource(0, vb.get(), 0, sizeof(V));
    dev->SetIndices(ib.get());
    // A strip of two triangles reads four vertices. From vertex 0 that is 0 to 3, which just fits;
    // from vertex 1 it would need vertex 4, which the buffer does not have.
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2),
              D3DERR_INVALIDCALL);  // index 3 + 1
    // Two listed triangles take six indices, so starting at index 3 would read up to index 8 of a
    // buffer that ends at 5.
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2),
              D3DERR_INVALIDCALL);  // past the indices
    ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0), D3D_OK);
    // The counts passed to the draw stay as valid as before and only the stored index is out of
    // range, so the refusal has to come from the index values themselves.
    idx[5] = 400;
    ib->Unlock();
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // One triangle reads indices 0 to 2. The bad value in slot 5 lies outside that range and must
    // not make the draw fail.
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1),
              D3D_OK);  // first triangle only

    // A vertex format that declares more than the stride holds draws when the extra
    // coordinate set is never read (three sets declared, 28-byte vertices, stage 1 reads set 1).
    struct Lake {
        float x, y, z, u0, v0, u1, v1;
    } lake[3] = {{0, 0, 0, 0, 0, 0, 0}, {10, 0, 0, 1, 0, 1, 0}, {0, 10, 0, 0, 1, 0, 1}};
    Ref<IDirect3DVertexBuffer9> lakeVb;
    // The format declares 12 bytes of position and three 8-byte coordinate sets, 36 bytes in all,
    // while the stride set below is 28. The third set would start at byte 28, beyond the vertex's
    // own data.
    ASSERT_EQ(dev->CreateVertexBuffer(sizeof(lake), D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_TEX3,
                                      D3DPOOL_MANAGED, lakeVb.out(), nullptr),
              D3D_OK);
    void* p = nullptr;
    ASSERT_EQ(lakeVb->Lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, lake, sizeof(lake));
    lakeVb->Unlock();
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_TEX3);
    dev->SetStreamSource(0, lakeVb.get(), 0, sizeof(Lake));
    dev->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX,
                              2);  // now the third set is read: past the last vertex
    // With a texture bound, stage 0 has a use for its coordinates. For the last vertex, which
    // starts at byte 56, the third set would be bytes 84 to 91, and the buffer ends at 84.
    Ref<IDirect3DTexture9> tex = MakeTexture(dev.get(), 1, 1, {0xFFFFFFFF});
    dev->SetTexture(0, tex.get());
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
}

TEST_F(ResourceTest, ReferenceCountsAndPrivateData) {
    Ref<IDirect3DTexture9> tex;
    ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, tex.out(), nullptr),
              D3D_OK);
    // AddRef and Release return the new count, so each pair reads the count and puts it back.
    EXPECT_EQ(tex->AddRef(), 2u);
    EXPECT_EQ(tex->Release(), 1u);
    // Binding keeps the texture alive without changing the count its owner sees.
    ASSERT_EQ(dev->SetTexture(0, tex.get()), D3D_OK);
    EXPECT_EQ(tex->AddRef(), 2u);
    tex->Release();
    IDirect3DSurface9* level = nullptr;
    // The level is held in a raw pointer, so the reference this call hands out must be released by
    // hand below. The count of 3 is the owner, the level and the AddRef that reads it.
    ASSERT_EQ(tex->GetSurfaceLevel(0, &level), D3D_OK);
    EXPECT_EQ(tex->AddRef(), 3u);  // the level counts with its texture
    tex->Release();
    level->Release();

    const GUID tag = {0xFC4E11FD, 0x5193, 0x4726, {0xBE, 0x4E, 0xFC, 0x16, 0x6E, 0x3E, 0x43, 0x5C}};
    WORD value = 1, read = 0;
    DWORD size = sizeof(read);
    EXPECT_EQ(tex->GetPrivateData(tag, &read, &size), D3DERR_NOTFOUND);
    ASSERT_EQ(tex->SetPrivateData(tag, &value, sizeof(value), 0), D3D_OK);
    // One byte is too little for the stored two. The call fails but writes the needed size into
    // the variable, and the next call reuses it without setting it again.
    size = 1;
    EXPECT_EQ(tex->GetPrivateData(tag, &read, &size), D3DERR_MOREDATA);
    EXPECT_EQ(size, 2u);
    ASSERT_EQ(tex->GetPrivateData(tag, &read, &size), D3D_OK);
    EXPECT_EQ(read, 1);
    EXPECT_EQ(tex->FreePrivateData(tag), D3D_OK);
    EXPECT_EQ(tex->GetPrivateData(tag, &read, &size), D3DERR_NOTFOUND);

    // The device goes first: the texture still answers and releases cleanly.
    IDirect3DTexture9* orphan = nullptr;
    // A raw pointer keeps this reference apart from the Ref objects dropped below, so the texture
    // outlives its device and must be released by hand.
    ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &orphan, nullptr),
              D3D_OK);
    // The binding holds the texture too, so it is cleared before the owner's reference and then
    // the device are let go.
    dev->SetTexture(0, nullptr);
    tex = Ref<IDirect3DTexture9>();
    dev = Ref<IDirect3DDevice9>();
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(orphan->GetLevelDesc(0, &desc), D3D_OK);
    IDirect3DDevice9* gone = nullptr;
    // The texture keeps no usable link to a released device, so asking for it fails, whereas its
    // level description is still available.
    EXPECT_EQ(orphan->GetDevice(&gone), D3DERR_INVALIDCALL);
    EXPECT_EQ(orphan->Release(), 0u);
}

TEST_F(ResourceTest, ResetLosesDefaultPoolContentsKeepsManagedOnesAndRestoresDefaults) {
    // A default-pool target with content, a managed buffer and a managed, edited, tagged texture.
    Ref<IDirect3DTexture9> target;
    ASSERT_EQ(dev->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                 target.out(), nullptr),
              D3D_OK);
    Ref<IDirect3DSurface9> level, backBuffer;
    target->GetSurfaceLevel(0, level.out());
    dev->GetRenderTarget(0, backBuffer.out());
    // The texture is filled by clearing it as the render target. The back buffer is then bound
    // again, so the reset happens with the target unbound but still referenced.
    dev->SetRenderTarget(0, level.get());
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    dev->SetRenderTarget(0, backBuffer.get());
    ASSERT_EQ(ReadSurface(dev.get(), level.get())[0], 0xFF00FF00u);

    // Pixel centres lie on whole coordinates, so edges at -0.5 and 9.5 cover pixels 0 to 9
    // exactly. The corners run clockwise, which matters at the end: by then the reset has restored
    // the culling of counterclockwise triangles.
    RhwColorVertex quad[4] = {{-0.5f, 9.5f, 0, 1, 0xFFFF0000},
                              {-0.5f, -0.5f, 0, 1, 0xFFFF0000},
                              {9.5f, 9.5f, 0, 1, 0xFFFF0000},
                              {9.5f, -0.5f, 0, 1, 0xFFFF0000}};
    Ref<IDirect3DVertexBuffer9> vb;
    ASSERT_EQ(dev->CreateVertexBuffer(sizeof(quad), D3DUSAGE_WRITEONLY, RhwColorFvf,
                                      D3DPOOL_MANAGED, vb.out(), nullptr),
              D3D_OK);
    void* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, quad, sizeof(quad));
    vb->Unlock();
    auto tex = MakeTexture(dev.get(), 2, 1, {0x80402010, 0xFF000000});
    const GUID tag = {0xFC4E11FD, 0x5193, 0x4726, {0xBE, 0x4E, 0xFC, 0x16, 0x6E, 0x3E, 0x43, 0x5C}};
    WORD one = 1;
    tex->SetPrivateData(tag, &one, 2, 0);
    // Culling and the bound texture are moved away from their defaults here so that the checks
    // after the reset can see them restored.
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetTexture(0, tex.get());

    // The device passes through two states. While it is lost, Present and even Reset fail; once it
    // reports that it is not reset, Reset may succeed.
    ASSERT_TRUE(platform::d3d9::SimulateDeviceLost(dev.get()));
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS pp = WindowedParams(Width, Height);
    EXPECT_EQ(dev->Reset(&pp), D3DERR_DEVICELOST);
    ASSERT_TRUE(platform::d3d9::SimulateDeviceNotReset(dev.get()));
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Default-pool objects are still alive: the reset succeeds all the same.
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);

    // The surface object is still valid after the reset, but its green content is gone and reads
    // as zero.
    EXPECT_EQ(ReadSurface(dev.get(), level.get())[0], 0x00000000u);
    DWORD cull = 0;
    dev->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, DWORD(D3DCULL_CCW));
    Ref<IDirect3DBaseTexture9> bound;
    dev->GetTexture(0, bound.out());
    EXPECT_FALSE(bound);
    WORD tagValue = 0;
    DWORD size = 2;
    ASSERT_EQ(tex->GetPrivateData(tag, &tagValue, &size), D3D_OK);
    EXPECT_EQ(tagValue, 1);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<D3DCOLOR*>(lr.pBits)[0], 0x80402010u);
    tex->UnlockRect(0);

    // The managed buffer still draws its quad.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    // The reset also dropped the vertex format and the stream, so they are set again. The buffer
    // itself is not refilled.
    dev->SetFVF(RhwColorFvf);
    dev->SetStreamSource(0, vb.get(), 0, sizeof(RhwColorVertex));
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    auto px = ReadBackBuffer(dev.get());
    // Pixel (5, 5) is inside the quad and (20, 5) is to the right of it.
    EXPECT_EQ(px[5 * Width + 5], 0xFFFF0000u);
    EXPECT_EQ(px[5 * Width + 20], 0xFF000000u);
}

TEST(DeviceSet, AntialiasedBackBufferSmoothsEdgesAndStillReadsBack) {
    Ref<IDirect3D9> d3d(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_TRUE(d3d);
    Ref<IDirect3DDevice9> dev = MakeMultisampledDevice(d3d.get(), 32, 32);
    ASSERT_TRUE(dev);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // The long edge runs from (32, 0) to (0, 32), so points with x + y below 32 are inside: (2, 2)
    // is white and (30, 30) stays black.
    RhwColorVertex tri[3] = {
        {0, 0, 0, 1, 0xFFFFFFFF}, {32, 0, 0, 1, 0xFFFFFFFF}, {0, 32, 0, 1, 0xFFFFFFFF}};
    dev->SetFVF(RhwColorFvf);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(RhwColorVertex)), D3D_OK);
    auto px = ReadBackBuffer(dev.get());
    EXPECT_EQ(px[2 * 32 + 2], 0xFFFFFFFFu);
    EXPECT_EQ(px[30 * 32 + 30], 0xFF000000u);
    int partial = 0;  // pixels the diagonal edge crosses are neither black nor white
    // The loop starts at 1 because row 0 would give column 32, outside the row. Rows 1 to 30 visit
    // 30 pixels, each with x + y = 32, and more than 10 must be blended.
    for (UINT i = 1; i < 31; ++i) {
        int g = Channel(px[i * 32 + (32 - i)], 8);  // centre on the edge, samples either side
        if (g > 0 && g < 255) ++partial;
    }
    EXPECT_GT(partial, 10);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST(DeviceSet, DepthBufferIsMadeOnFirstUseAndAgainAfterReset) {
    Ref<IDirect3D9> d3d(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_TRUE(d3d);
    Ref<IDirect3DDevice9> dev = MakeMultisampledDevice(d3d.get(), 16, 16);
    ASSERT_TRUE(dev);
    // AutoDepthMade belongs to the implementation class, not to the Direct3D interface, so the
    // device pointer is cast down to reach it.
    auto* device = dynamic_cast<platform::d3d9::Device*>(dev.get());
    ASSERT_TRUE(device);
    // Reset returns render and stage states to their defaults, so this runs again after it.
    const auto prepare = [&] {
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    };
    // A full-target quad at depth z.
    const auto quad = [&](float z, D3DCOLOR c) {
        RhwColorVertex v[4] = {{-0.5f, 15.5f, z, 1, c}, {-0.5f, -0.5f, z, 1, c},
                               {15.5f, 15.5f, z, 1, c}, {15.5f, -0.5f, z, 1, c}};
        dev->SetFVF(RhwColorFvf);
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(RhwColorVertex)), D3D_OK);
    };
    prepare();
    EXPECT_FALSE(device->AutoDepthMade());
    // Both the depth test and the depth clear are left out here, because either one counts as a
    // first use.
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    quad(0.5f, 0xFF0000FFu);
    EXPECT_FALSE(device->AutoDepthMade()) << "drawn without the depth test";

    // The first draw with the test on makes it, starting at the far plane.
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    // Depth 0.5 passes against the far plane at 1.0 and is stored, which hides the next quad at
    // 0.8.
    quad(0.5f, 0xFFFF0000u);
    EXPECT_TRUE(device->AutoDepthMade());
    quad(0.8f, 0xFF00FF00u);  // behind: hidden
    EXPECT_EQ(ReadBackBuffer(dev.get())[8 * 16 + 8], 0xFFFF0000u);

    // A reset lets it go; a depth clear is a first use too.
    D3DPRESENT_PARAMETERS pp = WindowedParams(16, 16);
    pp.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
    // Direct3D allows a multisampled back buffer only with the discard swap effect, so the two
    // fields have to be set together.
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    EXPECT_FALSE(device->AutoDepthMade());
    Ref<IDirect3DSurface9> depth;
    // The depth surface can be fetched, unbound and bound again while the buffer behind it does
    // not exist yet.
    ASSERT_EQ(dev->GetDepthStencilSurface(depth.out()), D3D_OK);
    ASSERT_EQ(dev->SetDepthStencilSurface(nullptr), D3D_OK);
    ASSERT_EQ(dev->SetDepthStencilSurface(depth.get()), D3D_OK) << "set again before it is made";
    // The depth value 0.6 lies between the two quads drawn next, at 0.7 and 0.5.
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.6f, 0), D3D_OK);
    EXPECT_TRUE(device->AutoDepthMade());
    prepare();
    quad(0.7f, 0xFFFF0000u);  // behind the cleared depth: hidden
    quad(0.5f, 0xFF00FF00u);
    EXPECT_EQ(ReadBackBuffer(dev.get())[8 * 16 + 8], 0xFF00FF00u);
}

TEST(DeviceSet, AntialiasingSwitchedOffCoversEachPixelFromItsCentre) {
    Ref<IDirect3D9> d3d(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_TRUE(d3d);
    Ref<IDirect3DDevice9> dev = MakeMultisampledDevice(d3d.get(), 32, 32);
    ASSERT_TRUE(dev);
    DWORD initial = 0;
    dev->GetRenderState(D3DRS_MULTISAMPLEANTIALIAS, &initial);
    EXPECT_EQ(initial, DWORD(TRUE));
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetFVF(RhwColorFvf);
    // A quad from 0 to 32: its left and top edges run through the first pixels' centres.
    const RhwColorVertex quad[4] = {{0, 32, 0, 1, 0xFFFFFFFF},
                                    {0, 0, 0, 1, 0xFFFFFFFF},
                                    {32, 32, 0, 1, 0xFFFFFFFF},
                                    {32, 0, 0, 1, 0xFFFFFFFF}};
    for (DWORD antialias : {TRUE, FALSE}) {
        SCOPED_TRACE(antialias ? "antialiased" : "antialiasing off");
        dev->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, antialias);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(RhwColorVertex)),
                  D3D_OK);
        // The samples sit halfway along the left and top edges, at (0, 16) and (16, 0), away from
        // the corner where both edges meet.
        auto px = ReadBackBuffer(dev.get());
        EXPECT_EQ(px[16 * 32 + 16], 0xFFFFFFFFu);
        const int left = Channel(px[16 * 32 + 0], 8), top = Channel(px[16], 8);
        if (antialias) {
            // Half of the samples of the first column and row lie outside.
            EXPECT_GT(left, 0);
            EXPECT_LT(left, 255);
            EXPECT_LT(top, 255);
        } else {
            // With antialiasing off the pixel centre alone decides. It lies exactly on a left or
            // top edge, which the fill rule counts as inside, so the pixel is fully white.
            EXPECT_EQ(left, 255);
            EXPECT_EQ(top, 255);
        }
    }
}

TEST(DeviceSet, TwoDevicesKeepTheirOwnObjectsAndTargets) {
    Ref<IDirect3D9> d3d(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_TRUE(d3d);
    auto a = MakeDevice(d3d.get(), 32, 32);
    auto b = MakeDevice(d3d.get(), 16, 24, false);
    ASSERT_TRUE(a && b);
    auto texA = MakeTexture(a.get(), 1, 1, {0xFF112233});
    auto texB = MakeTexture(b.get(), 1, 1, {0xFF445566});
    EXPECT_EQ(b->SetTexture(0, texA.get()), D3DERR_INVALIDCALL);  // another device's texture
    // Both devices draw before either is read, and the whole is done twice, so a draw or read that
    // landed on the other device's objects would show the wrong colour or size.
    for (int round = 0; round < 2; ++round) {
        for (auto* dev : {a.get(), b.get()}) {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->SetTexture(0, dev == a.get() ? texA.get() : texB.get());
            dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
            dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
            DrawRhwTexQuad(dev, 0, 0, 8, 8);
        }
        auto pa = ReadBackBuffer(a.get());
        auto pb = ReadBackBuffer(b.get());
        ASSERT_EQ(pa.size(), 32u * 32u);
        ASSERT_EQ(pb.size(), 16u * 24u);
        EXPECT_EQ(pa[3 * 32 + 3], 0xFF112233u);
        EXPECT_EQ(pb[3 * 16 + 3], 0xFF445566u);
        // Pixel (12, 20) lies outside the 8x8 quad and exists only in the taller target of the
        // second device.
        EXPECT_EQ(pb[20 * 16 + 12], 0xFF000000u);
    }
    // The first device is released before its texture, and the second must go on clearing and
    // reading back after both are gone.
    a = Ref<IDirect3DDevice9>();
    texA = Ref<IDirect3DTexture9>();
    b->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    EXPECT_EQ(ReadBackBuffer(b.get())[0], 0xFF0000FFu);
}

}  // namespace
}  // namespace d3d9_test
