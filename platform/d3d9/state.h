// Plain-data device state as the COM methods record it, its Direct3D 9 defaults, and the
// dirty groups that PrepareDraw sends to GL.
#pragma once

#include <array>
#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace platform::d3d9 {

namespace limits {
constexpr unsigned RenderStates = 256;
constexpr unsigned Stages = 8;
constexpr unsigned StageStates = 33;
constexpr unsigned SamplerStates = 14;
constexpr unsigned Lights = 8;
constexpr unsigned ClipPlanes = 6;
constexpr unsigned MaxTextureSize = 8192;
// Largest single buffer or texture level the device makes; larger requests fail with
// D3DERR_OUTOFVIDEOMEMORY rather than exhausting memory.
constexpr std::size_t MaxResourceBytes = std::size_t(512) << 20;
}  // namespace limits

namespace dirty {
constexpr std::uint32_t Blend = 1u << 0;
constexpr std::uint32_t DepthStencil = 1u << 1;
constexpr std::uint32_t Raster = 1u << 2;
constexpr std::uint32_t Viewport = 1u << 3;
constexpr std::uint32_t VertexInput = 1u << 4;  // the vertex format
constexpr std::uint32_t Transforms = 1u << 5;
constexpr std::uint32_t FixedVertex = 1u << 6;     // program key of the vertex stage
constexpr std::uint32_t FixedPixel = 1u << 7;      // program key of the pixel stage
constexpr std::uint32_t FixedConstants = 1u << 8;  // material, lights, factors, texture matrices
constexpr std::uint32_t Framebuffer = 1u << 9;
constexpr std::uint32_t Textures = 1u << 10;
constexpr std::uint32_t All = 0x7FF;
}  // namespace dirty

struct DeviceState {
    std::array<DWORD, limits::RenderStates> renderStates{};
    std::array<std::array<DWORD, limits::StageStates>, limits::Stages> stageStates{};
    std::array<std::array<DWORD, limits::SamplerStates>, limits::Stages> samplerStates{};
    D3DMATRIX world{}, view{}, projection{};
    std::array<D3DMATRIX, limits::Stages> textureMatrices{};
    D3DMATERIAL9 material{};
    std::array<D3DLIGHT9, limits::Lights> lights{};
    std::array<bool, limits::Lights> lightEnabled{};
    std::array<std::array<float, 4>, limits::ClipPlanes> clipPlanes{};
    D3DVIEWPORT9 viewport{};
    DWORD fvf = 0;
};

D3DMATRIX IdentityMatrix();

// Every state at its Direct3D 9 default; ZENABLE follows the automatic depth buffer.
void SetDefaultState(DeviceState& state, bool autoDepth);

// The dirty group a render state belongs to.
std::uint32_t RenderStateGroup(D3DRENDERSTATETYPE state);

}  // namespace platform::d3d9
