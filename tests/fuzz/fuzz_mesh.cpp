// libFuzzer target: arbitrary bytes as a scene's .X mesh, built on the headless device as the
// player builds it (BuildMeshFromMemory: the load, the clone to position, normal and texture
// coordinates, the normals, the optimisation, the copy into buffers of its own) and drawn as
// the 2D light layer draws a 3D object's part. What the build accepts must be buffers of the
// counts it reports whose every index names one of its vertices; whatever a run makes, it
// gives back (the device's object count, once the draw's program and layout are cached).
// With VX_FUZZ_SEEDS=<folder> it first writes the built-in meshes of the program's resources,
// one scene in each .X form (text, binary of 32- and 64-bit floats, both compressed) and the
// small real files of the importer test models.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/headless.h"
#include "platform/d3dx9/d3dx9math.h"
#include "player/CurrentDevice.h"
#include "player/TextureCache.h"
#include "scene/MeshPart.h"
#include "tests/platform/d3dx9/fuzz_device.h"
#include "tests/platform/d3dx9/xfile_seeds.h"
#include "tools/mesh_gen.h"

namespace {

IDirect3DDevice9* Device() {
    static IDirect3DDevice9* device = [] {
        IDirect3DDevice9* made = MakeFuzzDevice(true);
        MakeDeviceCurrent(made);
        return made;
    }();
    return device;
}

// The buffers hold what the counts say, and every index names a vertex.
void CheckBuffers(const MeshBuffers& mesh) {
    if (mesh.vertexCount == 0 || mesh.vertexCount > 0xFFFF || mesh.faceCount == 0) std::abort();
    D3DINDEXBUFFER_DESC indexDesc{};
    D3DVERTEXBUFFER_DESC vertexDesc{};
    if (!mesh.indexBuffer || !mesh.vertexBuffer || FAILED(mesh.indexBuffer->GetDesc(&indexDesc)) ||
        FAILED(mesh.vertexBuffer->GetDesc(&vertexDesc)) || indexDesc.Size != mesh.faceCount * 6 ||
        indexDesc.Format != D3DFMT_INDEX16 ||
        vertexDesc.Size != mesh.vertexCount * sizeof(MeshPartVertex))
        std::abort();
    void* p = nullptr;
    if (FAILED(mesh.indexBuffer->Lock(0, 0, &p, D3DLOCK_READONLY))) std::abort();
    const auto* indices = static_cast<const WORD*>(p);
    for (std::size_t i = 0; i < std::size_t(mesh.faceCount) * 3; ++i)
        if (indices[i] >= mesh.vertexCount) std::abort();
    mesh.indexBuffer->Unlock();
}

// The device calls of the layer's DrawParts for one frame of the part, at a camera that
// looks at the mesh's bounding sphere, and the shell's present that ends the frame (which
// also ends the driver's work on it, so a run leaves none of it behind).
void Draw(IDirect3DDevice9* device, const MeshBuffers& mesh) {
    D3DXMATRIX world, view, projection;
    D3DXMatrixIdentity(&world);
    const float r = mesh.radius > 0.0f && mesh.radius < 1e30f ? mesh.radius : 1.0f;
    const D3DXVECTOR3 eye(mesh.center.x, mesh.center.y, mesh.center.z - 3.0f * r), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &mesh.center, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 1.0f, r * 0.1f, r * 10.0f);
    if (FAILED(device->BeginScene())) std::abort();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetTexture(0, nullptr);
    device->SetIndices(mesh.indexBuffer.Get());
    device->SetFVF(MeshPartVertex::Fvf);
    device->SetStreamSource(0, mesh.vertexBuffer.Get(), 0, sizeof(MeshPartVertex));
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    if (FAILED(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, mesh.vertexCount, 0,
                                            mesh.faceCount)))
        std::abort();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetIndices(nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("VX_FUZZ_SEEDS");
    if (!folder) return 0;
    const std::string to(folder);
    for (const tools::meshes::Mesh& mesh :
         {tools::meshes::ButterflyBody(), tools::meshes::ButterflyWing(),
          tools::meshes::ClockPlane()}) {
        const std::string text = tools::meshes::ToXFile(mesh);
        d3dx9_test::WriteSeed(to + "/builtin-" + mesh.name + ".x",
                              std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    d3dx9_test::WriteXFileSeeds(to);
    return 0;
}

namespace {

// Builds and draws a built-in mesh once, so that the program and layout the draws need are
// in the device's caches before any run counts its objects.
void WarmUp(IDirect3DDevice9* device) {
    const std::string text = tools::meshes::ToXFile(tools::meshes::ClockPlane());
    MeshBuffers mesh;
    if (!BuildMeshFromMemory(text.data(), text.size(), sizeof(MeshPartVertex), mesh)) std::abort();
    Draw(device, mesh);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IDirect3DDevice9* device = Device();
    static const bool warm = (WarmUp(device), true);
    (void)warm;
    const std::size_t objects = platform::d3d9::ObjectCount(device);
    {
        MeshBuffers mesh;
        if (BuildMeshFromMemory(data, size, sizeof(MeshPartVertex), mesh)) {
            CheckBuffers(mesh);
            Draw(device, mesh);
        } else if (mesh.Loaded() || mesh.vertexBuffer || mesh.indexBuffer) {
            std::abort();
        }
    }
    if (platform::d3d9::ObjectCount(device) != objects) std::abort();
    return 0;
}
