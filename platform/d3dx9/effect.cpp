// The effect runtime: one program per pair of stages a pass names (built on the device's
// ShaderProgram), parameter values that live on the effect, and passes that set their
// states on the device at BeginPass. Begin remembers what the passes will change and End
// puts it back.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <regex>
#include <sstream>

#include "platform/d3d9/device.h"
#include "platform/d3d9/program.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "platform/d3dx9/effect_format.h"

const IID ID3DXEffect::IID_ = {
    0xBDF1F8E5, 0x75CF, 0x41FC, {0xA0, 0x10, 0x36, 0x72, 0x21, 0xE7, 0x20, 0xE5}};

namespace platform::d3dx9 {
namespace {

using com::Ref;
using d3d9::ShaderProgram;

constexpr unsigned TexOutputs = 8;

// Null means the type has no uniform of its own: Declarations skips it, and a texture reaches the
// shader through a sampler instead.
const char* GlslType(ParameterType type) {
    switch (type) {
        case ParameterType::Float:
            return "float";
        case ParameterType::Float2:
            return "vec2";
        case ParameterType::Float3:
            return "vec3";
        case ParameterType::Float4:
            return "vec4";
        case ParameterType::Float4x4:
            return "mat4";
        case ParameterType::Texture:
            return nullptr;
    }
    return nullptr;
}

// The common head of both stages. #version has to come first in GLSL; the defines follow at once,
// so they apply to the device's blocks, the uniforms and the stage code alike.
std::string Declarations(const EffectDesc& desc, const std::vector<std::string>& defines) {
    std::ostringstream s;
    s << "#version 450 core\n";
    for (const std::string& d : defines) s << "#define " << d << "\n";
    s << d3d9::TransformsBlockGlsl() << d3d9::FixedBlockGlsl();
    for (const EffectParameter& p : desc.parameters)
        if (const char* type = GlslType(p.type)) s << "uniform " << type << " " << p.name << ";\n";
    for (const EffectSampler& sampler : desc.samplers)
        s << "uniform sampler2D " << sampler.name << ";\n";
    return s.str();
}

// Wraps the stage's code so that a generated main can run around it. The macro renames the stage's
// main to vx_EffectMain, and it has to be undefined again before the real main is written. The
// #line directive makes the compiler count from stage.line, which FormatCompileLog relies on to
// report lines of the effect file.
std::string FragmentSource(const EffectDesc& desc, const EffectStage& stage,
                           const std::vector<std::string>& defines) {
    std::ostringstream s;
    s << Declarations(desc, defines);
    s << "in vec4 vx_Color;\nin vec4 vx_Specular;\n";
    for (unsigned i = 0; i < TexOutputs; ++i) s << "in vec4 vx_Tex" << i << ";\n";
    s << "layout(location = 0) out vec4 vx_FragColor;\n";
    s << "#define main vx_EffectMain\n#line " << stage.line << "\n"
      << stage.code << "\n#undef main\n";
    // The stage's own main runs first; then the device's alpha test (function in
    // vx_AlphaRef.y, 0 when off) on the colour it wrote, as for fixed-function passes.
    s << "void main() {\n"
         "  vx_EffectMain();\n"
         "  int f = int(vx_AlphaRef.y);\n"
         "  if (f != 0 && f != 8) {\n"
         "    float a = round(clamp(vx_FragColor.a, 0.0, 1.0) * 255.0), r = vx_AlphaRef.x;\n"
         "    bool pass = f == 2 ? a < r : f == 3 ? a == r : f == 4 ? a <= r :\n"
         "                f == 5 ? a > r : f == 6 ? a != r : f == 7 ? a >= r : false;\n"
         "    if (!pass) discard;\n"
         "  }\n"
         "}\n";
    return s.str();
}

// The stage's own main runs first and leaves a Direct3D clip position in gl_Position; the
// real main converts it for the device.
std::string VertexSource(const EffectDesc& desc, const EffectStage& stage,
                         const std::vector<std::string>& defines) {
    std::ostringstream s;
    s << Declarations(desc, defines);
    s << "layout(location = 0) in vec4 vx_Position;\n"
         "layout(location = 1) in vec3 vx_Normal;\n"
         "layout(location = 2) in vec4 vx_Diffuse;\n"
         "layout(location = 3) in vec4 vx_SpecularIn;\n";
    for (unsigned i = 0; i < TexOutputs; ++i)
        s << "layout(location = " << 4 + i << ") in vec4 vx_TexCoord" << i << ";\n";
    s << "out vec4 vx_Color;\nout vec4 vx_Specular;\n";
    for (unsigned i = 0; i < TexOutputs; ++i) s << "out vec4 vx_Tex" << i << ";\n";
    s << d3d9::FixClipPositionGlsl();
    s << "#define main vx_EffectMain\n#line " << stage.line << "\n"
      << stage.code << "\n#undef main\n";
    s << "void main() {\n  vx_EffectMain();\n  gl_Position = vx_FixClipPosition(gl_Position);\n}\n";
    return s.str();
}

// Compiler messages as "<file>:<line>: <message>". GL logs give "<string>:<line>(<column>):"
// (after the device's stage prefix), and the #line directives made those lines of the
// effect file.
std::string FormatCompileLog(const std::string& fileName, int fallbackLine,
                             const std::string& log) {
    // Group 1 is the stage prefix, 2 the line and 3 the message. With the file name water.fx,
    // "vertex: 0:12(5): error: bad type" comes out as "water.fx:12: vertex: error: bad type".
    static const std::regex located(R"(^(.*?)\b\d+:(\d+)\(\d+\):\s*(.*)$)");
    std::ostringstream out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        // A zero byte would end the text early where Report passes it on as a C string.
        line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::smatch m;
        if (std::regex_match(line, m, located))
            out << fileName << ":" << m[2] << ": " << m[1] << m[3] << "\n";
        else
            out << fileName << ":" << fallbackLine << ": " << line << "\n";
    }
    std::string text = out.str();
    if (text.empty())
        text = fileName + ":" + std::to_string(fallbackLine) + ": the stages do not link\n";
    return text;
}

// The current value of one parameter. Numeric types use the front of floats, as many as FloatCount
// gives, and textures use the pointer. The reference is counted by hand in SetTexture and ~Effect,
// so a plain copy of this struct would not own one.
struct ParameterValue {
    std::array<float, 16> floats{};
    IDirect3DBaseTexture9* texture = nullptr;  // one reference held
};

struct Program {
    std::unique_ptr<ShaderProgram> program;
    std::vector<int> samplers;  // samplers the stages read
};

template <class Key, class Value>
struct SavedState {
    Key key;
    Value value;
};

// Compile must succeed before the effect is used, since the passes look up passPrograms. Calls
// then go Begin, BeginPass and EndPass for each pass, End; parameters can be set at any time but
// reach the device at once only inside a pass. Nothing changes desc after construction, so indices
// into it and the name pointers handed out as handles hold for the effect's lifetime.
class Effect final : public com::ComObject<ID3DXEffect> {
public:
    Effect(IDirect3DDevice9* device, EffectDesc desc)
        : device(device, true), desc(std::move(desc)) {
        values.resize(this->desc.parameters.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i].floats = this->desc.parameters[i].defaults;
    }

    // An effect released between Begin and End still puts the device's state back, while the
    // device reference and the programs exist; the members go only after this body.
    ~Effect() override {
        if (inBegin) RestoreState();
        for (ParameterValue& v : values)
            if (v.texture) v.texture->Release();
    }

    // Compiles every pair of stages that a pass names; false with the messages in *log.
    bool Compile(const std::vector<std::string>& defines, std::string* log) {
        // Passes naming the same pair of stages share one program, found here by its index.
        // Indices are kept rather than pointers because programs may move its elements as it
        // grows.
        std::map<std::pair<int, int>, int> built;
        passPrograms.resize(desc.techniques.size());
        for (std::size_t t = 0; t < desc.techniques.size(); ++t) {
            for (const EffectPass& pass : desc.techniques[t].passes) {
                int index = -1;
                if (pass.fragmentStage >= 0) {
                    auto key = std::make_pair(pass.vertexStage, pass.fragmentStage);
                    auto it = built.find(key);
                    if (it == built.end()) {
                        const EffectStage& fragment = desc.stages[std::size_t(pass.fragmentStage)];
                        std::string vs =
                            pass.vertexStage >= 0
                                ? VertexSource(desc, desc.stages[std::size_t(pass.vertexStage)],
                                               defines)
                                : std::string();
                        std::string fs = FragmentSource(desc, fragment, defines);
                        std::string glLog;
                        Program p;
                        p.program = ShaderProgram::Create(device.get(), vs, fs, &glLog);
                        // On failure the effect is left half built and must be dropped, as
                        // D3DXCreateEffect does. Messages that name no line are given the fragment
                        // stage's.
                        if (!p.program) {
                            *log = FormatCompileLog(desc.fileName, fragment.line, glLog);
                            return false;
                        }
                        // Sampler s is tied to device stage s. Those for which SetSamplerStage
                        // returns false are left out, so passes using this program neither save
                        // nor change their stages on its account.
                        for (std::size_t s = 0; s < desc.samplers.size(); ++s)
                            if (p.program->SetSamplerStage(desc.samplers[s].name, unsigned(s)))
                                p.samplers.push_back(int(s));
                        programs.push_back(std::move(p));
                        it = built.emplace(key, int(programs.size() - 1)).first;
                    }
                    index = it->second;
                }
                passPrograms[t].push_back(index);
            }
        }
        return true;
    }

    // Between Begin and End this affects only the next Begin and what GetCurrentTechnique returns:
    // the running passes go by begunTechnique.
    HRESULT SetTechnique(D3DXHANDLE hTechnique) override {
        int index = FindTechnique(hTechnique);
        if (index < 0) return D3DERR_INVALIDCALL;
        technique = index;
        return D3D_OK;
    }

    D3DXHANDLE GetCurrentTechnique() override {
        return desc.techniques[std::size_t(technique)].name.c_str();
    }

    HRESULT SetFloat(D3DXHANDLE hParameter, FLOAT f) override {
        return SetFloats(hParameter, &f, 1);
    }

    HRESULT SetFloatArray(D3DXHANDLE hParameter, const FLOAT* pf, UINT Count) override {
        if (!pf && Count > 0) return D3DERR_INVALIDCALL;
        return SetFloats(hParameter, pf, Count);
    }

    HRESULT SetVector(D3DXHANDLE hParameter, const D3DXVECTOR4* pVector) override {
        if (!pVector) return D3DERR_INVALIDCALL;
        const float v[4] = {pVector->x, pVector->y, pVector->z, pVector->w};
        return SetFloats(hParameter, v, 4);
    }

    HRESULT SetMatrix(D3DXHANDLE hParameter, const D3DXMATRIX* pMatrix) override {
        int index = FindParameter(hParameter);
        // The type is checked here because SetFloats would accept a smaller parameter and keep
        // just the first few numbers.
        if (index < 0 || !pMatrix ||
            desc.parameters[std::size_t(index)].type != ParameterType::Float4x4)
            return D3DERR_INVALIDCALL;
        return SetFloats(hParameter, &pMatrix->m[0][0], 16);
    }

    HRESULT SetTexture(D3DXHANDLE hParameter, IDirect3DBaseTexture9* pTexture) override {
        int index = FindParameter(hParameter);
        if (index < 0 || desc.parameters[std::size_t(index)].type != ParameterType::Texture)
            return D3DERR_INVALIDCALL;
        ParameterValue& v = values[std::size_t(index)];
        // The new reference is taken before the old one is released, so setting the same texture
        // again cannot destroy it in between. Null clears the parameter.
        if (pTexture) pTexture->AddRef();
        if (v.texture) v.texture->Release();
        v.texture = pTexture;
        if (pass >= 0) BindPassTextures(index);
        return D3D_OK;
    }

    HRESULT Begin(UINT* pPasses, DWORD Flags) override {
        if (inBegin) return D3DERR_INVALIDCALL;
        const EffectTechnique& t = desc.techniques[std::size_t(technique)];
        // Has to run before any pass touches the device. It reads technique, which is then frozen
        // as begunTechnique until End. Flags is not consulted: the state is saved in every case.
        SaveState();
        inBegin = true;
        begunTechnique = technique;
        if (pPasses) *pPasses = UINT(t.passes.size());
        return D3D_OK;
    }

    HRESULT BeginPass(UINT Pass) override {
        if (!inBegin || pass >= 0) return D3DERR_INVALIDCALL;
        const EffectTechnique& t = desc.techniques[std::size_t(begunTechnique)];
        if (Pass >= t.passes.size()) return D3DERR_INVALIDCALL;
        pass = int(Pass);
        ApplyPass();
        return D3D_OK;
    }

    // Only closes the pass. Its states, textures and program stay on the device until the next
    // BeginPass or End, and values set meanwhile are stored and sent by the next pass that has a
    // program.
    HRESULT EndPass() override {
        if (pass < 0) return D3DERR_INVALIDCALL;
        pass = -1;
        return D3D_OK;
    }

    HRESULT End() override {
        if (!inBegin) return D3DERR_INVALIDCALL;
        RestoreState();
        return D3D_OK;
    }

    // Ends an open Begin, which also lets go of the texture references that SaveState took. A
    // later End then fails with D3DERR_INVALIDCALL.
    HRESULT OnLostDevice() override {
        if (inBegin) RestoreState();
        return D3D_OK;
    }

    HRESULT OnResetDevice() override { return D3D_OK; }

private:
    // A handle is either a name this effect returned (compared by address) or a name.
    template <class List>
    static int FindByHandle(const List& list, D3DXHANDLE handle) {
        if (!handle) return -1;
        // Addresses are tried over the whole list first, so a returned handle finds its own entry
        // even if an earlier one bears the same name.
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].name.c_str() == handle) return int(i);
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].name == handle) return int(i);
        return -1;
    }
    int FindTechnique(D3DXHANDLE h) const { return FindByHandle(desc.techniques, h); }
    int FindParameter(D3DXHANDLE h) const { return FindByHandle(desc.parameters, h); }

    // The shared path of the numeric setters. It copies at most the parameter's size and leaves
    // the rest as it was: SetFloat on a Float4 changes the first number, and twelve numbers given
    // to a Float3 keep three. Types without floats are refused.
    HRESULT SetFloats(D3DXHANDLE hParameter, const float* data, UINT count) {
        int index = FindParameter(hParameter);
        if (index < 0) return D3DERR_INVALIDCALL;
        unsigned size = FloatCount(desc.parameters[std::size_t(index)].type);
        if (size == 0) return D3DERR_INVALIDCALL;
        // Returns before the copy, because SetFloatArray lets a null pointer through when the
        // count is 0.
        if (count == 0) return D3D_OK;
        ParameterValue& v = values[std::size_t(index)];
        std::memcpy(v.floats.data(), data, std::min<unsigned>(count, size) * sizeof(float));
        if (Program* p = CurrentProgram()) SendValue(*p, std::size_t(index));
        return D3D_OK;
    }

    // Null outside a pass and for passes without a program. The pointer holds because programs
    // does not grow after Compile.
    Program* CurrentProgram() {
        if (pass < 0) return nullptr;
        int index = passPrograms[std::size_t(begunTechnique)][std::size_t(pass)];
        return index >= 0 ? &programs[std::size_t(index)] : nullptr;
    }

    void SendValue(Program& p, std::size_t index) {
        unsigned size = FloatCount(desc.parameters[index].type);
        if (size > 0)
            p.program->SetFloats(desc.parameters[index].name, values[index].floats.data(), size);
    }

    // Every stage whose texture comes from this parameter (all parameters for -1) in the
    // current pass gets the parameter's texture.
    void BindPassTextures(int parameter) {
        const EffectPass& ps =
            desc.techniques[std::size_t(begunTechnique)].passes[std::size_t(pass)];
        // The pass's own stage textures go first and the samplers' textures second, so a sampler
        // the program reads wins where both name one stage.
        for (const StageTexture& t : ps.textures)
            if (parameter < 0 || t.parameter == parameter)
                device->SetTexture(t.stage, values[std::size_t(t.parameter)].texture);
        if (Program* p = CurrentProgram()) {
            for (int s : p->samplers) {
                const EffectSampler& sampler = desc.samplers[std::size_t(s)];
                if (parameter < 0 || sampler.texture == parameter)
                    device->SetTexture(DWORD(s), values[std::size_t(sampler.texture)].texture);
            }
        }
    }

    void ApplyPass() {
        const EffectPass& ps =
            desc.techniques[std::size_t(begunTechnique)].passes[std::size_t(pass)];
        for (const RenderStateValue& r : ps.renderStates) device->SetRenderState(r.state, r.value);
        for (const StageStateValue& s : ps.stageStates)
            device->SetTextureStageState(s.stage, s.type, s.value);
        for (const StageSamplerValue& s : ps.samplerStates)
            device->SetSamplerState(s.stage, s.type, s.value);
        Program* p = CurrentProgram();
        // Sampler states written in the effect's samplers come after the pass's own and win on the
        // same stage and type. Every value is sent, since setters outside a pass only store it and
        // setters inside one reach just that pass's program.
        if (p) {
            for (int s : p->samplers)
                for (const SamplerStateValue& st : desc.samplers[std::size_t(s)].states)
                    device->SetSamplerState(DWORD(s), st.type, st.value);
            for (std::size_t i = 0; i < values.size(); ++i) SendValue(*p, i);
        }
        BindPassTextures(-1);
        // Binding null keeps a pass without a program from inheriting the previous pass's.
        ShaderProgram::Bind(device.get(), p ? p->program.get() : nullptr);
    }

    // Adds a key once. The comparison is by bytes, so Key must have no padding; DWORD and
    // StageKey, made of two DWORDs, meet that.
    template <class Key>
    static void Remember(std::vector<Key>& list, const Key& key) {
        for (const Key& k : list)
            if (std::memcmp(&k, &key, sizeof(Key)) == 0) return;
        list.push_back(key);
    }

    // Gathers what any pass of the technique will write, then reads the device's present values
    // for those keys. The gathering mirrors ApplyPass: a new kind of state set there has to be
    // remembered here and put back in RestoreState, or it would outlive End.
    void SaveState() {
        struct StageKey {
            DWORD stage, type;
        };
        std::vector<DWORD> renderStates;
        std::vector<StageKey> stageStates, samplerStates;
        std::vector<DWORD> textures;
        const EffectTechnique& t = desc.techniques[std::size_t(technique)];
        for (std::size_t i = 0; i < t.passes.size(); ++i) {
            const EffectPass& ps = t.passes[i];
            for (const RenderStateValue& r : ps.renderStates)
                Remember(renderStates, DWORD(r.state));
            for (const StageStateValue& s : ps.stageStates)
                Remember(stageStates, StageKey{s.stage, DWORD(s.type)});
            for (const StageSamplerValue& s : ps.samplerStates)
                Remember(samplerStates, StageKey{s.stage, DWORD(s.type)});
            for (const StageTexture& tex : ps.textures) Remember(textures, tex.stage);
            int program = passPrograms[std::size_t(technique)][i];
            if (program < 0) continue;
            for (int s : programs[std::size_t(program)].samplers) {
                Remember(textures, DWORD(s));
                for (const SamplerStateValue& st : desc.samplers[std::size_t(s)].states)
                    Remember(samplerStates, StageKey{DWORD(s), DWORD(st.type)});
            }
        }
        // RestoreState empties the texture list alone, so the others still hold the previous
        // Begin's entries.
        savedRender.clear();
        savedStage.clear();
        savedSampler.clear();
        savedTextures.clear();
        for (DWORD r : renderStates) {
            DWORD v = 0;
            device->GetRenderState(D3DRENDERSTATETYPE(r), &v);
            savedRender.push_back({r, v});
        }
        for (const StageKey& k : stageStates) {
            DWORD v = 0;
            device->GetTextureStageState(k.stage, D3DTEXTURESTAGESTATETYPE(k.type), &v);
            savedStage.push_back({{k.stage, k.type}, v});
        }
        for (const StageKey& k : samplerStates) {
            DWORD v = 0;
            device->GetSamplerState(k.stage, D3DSAMPLERSTATETYPE(k.type), &v);
            savedSampler.push_back({{k.stage, k.type}, v});
        }
        for (DWORD stage : textures) {
            // The reference keeps the bound texture alive until it is put back, even if its owner
            // releases it during the passes. An empty stage is saved as null and becomes empty
            // again.
            Ref<IDirect3DBaseTexture9> bound;
            device->GetTexture(stage, bound.out());
            savedTextures.push_back({stage, std::move(bound)});
        }
        // Just the platform's own device class can name its bound program; with another
        // implementation null is saved and End binds null.
        auto* own = dynamic_cast<d3d9::Device*>(device.get());
        savedProgram = own ? own->GetShaderProgram() : nullptr;
        if (!IsOwnProgram(savedProgram)) savedProgram = nullptr;
    }

    // Only programs that are ours are put back: anything else may have gone since Begin.
    bool IsOwnProgram(ShaderProgram* p) const {
        for (const Program& own : programs)
            if (own.program.get() == p) return true;
        return false;
    }

    // Writes the saved values back and ends the Begin, whatever called it: End, OnLostDevice or
    // the destructor. Resetting pass also closes a pass left open, and clearing savedTextures
    // releases the references taken in SaveState.
    void RestoreState() {
        for (const auto& r : savedRender)
            device->SetRenderState(D3DRENDERSTATETYPE(r.key), r.value);
        for (const auto& s : savedStage)
            device->SetTextureStageState(s.key.first, D3DTEXTURESTAGESTATETYPE(s.key.second),
                                         s.value);
        for (const auto& s : savedSampler)
            device->SetSamplerState(s.key.first, D3DSAMPLERSTATETYPE(s.key.second), s.value);
        for (auto& t : savedTextures) device->SetTexture(t.key, t.value.get());
        ShaderProgram::Bind(device.get(), savedProgram);
        savedTextures.clear();
        inBegin = false;
        pass = -1;
    }

    Ref<IDirect3DDevice9> device;
    EffectDesc desc;
    std::vector<ParameterValue> values;
    std::vector<Program> programs;
    std::vector<std::vector<int>> passPrograms;  // per technique, per pass: program or -1
    int technique = 0;
    int begunTechnique = 0;
    bool inBegin = false;
    // Index of the open pass, -1 when none is open; it is 0 or more only while inBegin is true.
    int pass = -1;

    std::vector<SavedState<DWORD, DWORD>> savedRender;
    std::vector<SavedState<std::pair<DWORD, DWORD>, DWORD>> savedStage, savedSampler;
    std::vector<SavedState<DWORD, Ref<IDirect3DBaseTexture9>>> savedTextures;
    ShaderProgram* savedProgram = nullptr;
};

// The message goes to stderr even when no buffer is asked for. The buffer's size counts the
// terminating zero, so its contents can be read as a C string.
void Report(const std::string& message, LPD3DXBUFFER* ppErrors) {
    std::fputs(message.c_str(), stderr);
    if (ppErrors) *ppErrors = CreateBuffer(message.c_str(), DWORD(message.size() + 1));
}

}  // namespace
}  // namespace platform::d3dx9

using namespace platform::d3dx9;

HRESULT D3DXCreateEffect(IDirect3DDevice9* pDevice, LPCVOID pSrcData, UINT SrcDataLen,
                         const D3DXMACRO* pDefines, ID3DXInclude* pInclude, DWORD Flags,
                         ID3DXEffectPool* pPool, ID3DXEffect** ppEffect,
                         LPD3DXBUFFER* ppCompilationErrors) {
    // Both outputs are cleared before parsing starts, so a failed call leaves no effect and, at
    // most, a buffer of messages. A pool is refused; pInclude and Flags are not read.
    if (ppCompilationErrors) *ppCompilationErrors = nullptr;
    if (!ppEffect) return D3DERR_INVALIDCALL;
    *ppEffect = nullptr;
    if (!pDevice || !pSrcData || SrcDataLen == 0 || pPool) return D3DERR_INVALIDCALL;
    try {
        std::string_view text(static_cast<const char*>(pSrcData), SrcDataLen);
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        // Resource bytes may carry a terminating zero; the text ends there.
        text = text.substr(0, text.find('\0'));
        EffectDesc desc;
        ParseError error;
        if (!ParseEffect(text, &desc, &error)) {
            Report((desc.fileName.empty() ? std::string("effect") : desc.fileName) + ":" +
                       std::to_string(error.line) + ": " + error.message + "\n",
                   ppCompilationErrors);
            return D3DXERR_INVALIDDATA;
        }
        std::vector<std::string> defines;
        // The array ends at an entry whose Name is null. A macro with Name "SHADOWS" and
        // Definition "1" becomes the line "#define SHADOWS 1"; a null Definition defines the name
        // as empty.
        for (const D3DXMACRO* m = pDefines; m && m->Name; ++m)
            defines.push_back(std::string(m->Name) + " " + (m->Definition ? m->Definition : ""));
        // If Compile fails, the Ref drops the half-built effect on return; after success detach
        // passes its reference to the caller.
        Ref<Effect> effect(new Effect(pDevice, std::move(desc)));
        std::string log;
        if (!effect->Compile(defines, &log)) {
            Report(log, ppCompilationErrors);
            return D3DXERR_INVALIDDATA;
        }
        *ppEffect = effect.detach();
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
