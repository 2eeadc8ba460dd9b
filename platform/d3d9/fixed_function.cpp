/*
 * Turns packed vertex and pixel keys into complete GLSL 4.50 text. Whatever alters the shape of a
 * shader is taken from the key while the text is built; plain values are read at run time from two
 * uniform blocks. The vertex generator emits position, then colours, then texture coordinates, and
 * the fragment generator folds the stages one by one into a local named current, with Op and Arg
 * supplying the expressions. The varyings carry no locations, so the two shaders meet by name, and
 * a vertex key needs at least as many texture outputs as the fragment key has stages.
 */
#include "platform/d3d9/fixed_function.h"

#include <sstream>

namespace platform::d3d9 {

// Order and sizes must match struct TransformsBlock: four matrices of 64 bytes put vx_Viewport at
// byte 256 and vx_DepthRange at 272.
const char* TransformsBlockGlsl() {
    return "layout(std140, binding = 0) uniform VxTransforms {\n"
           "  mat4 vx_World;\n"
           "  mat4 vx_WorldView;\n"
           "  mat4 vx_WorldViewProj;\n"
           "  mat4 vx_NormalMatrix;\n"
           "  vec4 vx_Viewport;\n"
           "  vec4 vx_DepthRange;\n"
           "};\n";
}

// Must stay in step with struct FixedBlock. Using only vec4 and mat4 keeps std140 from adding
// padding, which is why single values such as the power and the alpha reference fill a whole vec4
// and are read through .x. The literal array sizes have to equal the limits the struct uses.
const char* FixedBlockGlsl() {
    return "layout(std140, binding = 1) uniform VxFixed {\n"
           "  vec4 vx_MaterialDiffuse, vx_MaterialAmbient, vx_MaterialSpecular, "
           "vx_MaterialEmissive;\n"
           "  vec4 vx_MaterialPower;\n"
           "  vec4 vx_GlobalAmbient;\n"
           "  vec4 vx_TextureFactor;\n"
           "  vec4 vx_AlphaRef;\n"
           "  vec4 vx_LightDiffuse[8];\n"
           "  vec4 vx_LightSpecular[8];\n"
           "  vec4 vx_LightAmbient[8];\n"
           "  vec4 vx_LightPosition[8];\n"
           "  vec4 vx_LightDirection[8];\n"
           "  vec4 vx_LightAttenuation[8];\n"
           "  vec4 vx_BumpEnvMat[8];\n"
           "  vec4 vx_BumpEnvLum[8];\n"
           "  vec4 vx_ClipPlane[6];\n"
           "  mat4 vx_TextureMatrix[8];\n"
           "};\n";
}

namespace {

// Falls back to the material when the vertex lacks the chosen colour, so the shader cannot name an
// input that was not declared.
const char* SourceColour(unsigned source, const char* material, const VertexKey& k) {
    if (source == D3DMCS_COLOR1 && k.hasDiffuse) return "vx_Diffuse";
    if (source == D3DMCS_COLOR2 && k.hasSpecular) return "vx_SpecularIn";
    return material;
}

}  // namespace

// The position branch declares eyePos and eyeNormal in either case, because lighting and texture
// generation further down refer to them. The counts in the key index fixed arrays of eight, so
// they must not exceed that.
std::string GenerateFixedVertex(const VertexKey& k) {
    std::ostringstream s;
    const char* flat = k.flat ? "flat " : "";
    s << "#version 450 core\n" << TransformsBlockGlsl() << FixedBlockGlsl();
    s << "layout(location = 0) in vec4 vx_Position;\n";
    // An input is declared only if the vertex format has it, but its location stays fixed: a
    // position with two texture sets uses 0, 4 and 5.
    if (k.hasNormal) s << "layout(location = 1) in vec3 vx_Normal;\n";
    if (k.hasDiffuse) s << "layout(location = 2) in vec4 vx_Diffuse;\n";
    if (k.hasSpecular) s << "layout(location = 3) in vec4 vx_SpecularIn;\n";
    for (unsigned i = 0; i < k.texSets; ++i)
        s << "layout(location = " << 4 + i << ") in vec4 vx_TexCoord" << i << ";\n";
    s << flat << "out vec4 vx_Color;\n" << flat << "out vec4 vx_Specular;\n";
    for (unsigned i = 0; i < k.texOutputs; ++i) s << "out vec4 vx_Tex" << i << ";\n";
    if (k.clipMask) s << "out float gl_ClipDistance[" << int(limits::ClipPlanes) << "];\n";
    s << "void main() {\n";
    // Adding 0.5 moves x = 0 in an 800 pixel viewport to -0.99875, the centre of the first pixel.
    // Position is multiplied by w since GL divides by it again, while w itself keeps interpolation
    // perspective correct. Depth is taken back from MinZ..MaxZ to 0..1 unless that range is empty.
    if (k.rhw) {
        // Screen-space vertices: Direct3D samples pixel centres at integer coordinates, GL at
        // half-integers, and our framebuffers keep Direct3D's top row first.
        s << "  float w = vx_Position.w != 0.0 ? 1.0 / vx_Position.w : 1.0;\n"
             "  vec2 ndc = (vx_Position.xy + 0.5 - vx_Viewport.xy) / vx_Viewport.zw * 2.0 - 1.0;\n"
             "  float dz = vx_DepthRange.y - vx_DepthRange.x;\n"
             "  float z = dz != 0.0 ? (vx_Position.z - vx_DepthRange.x) / dz : vx_Position.z;\n"
             "  gl_Position = vec4(ndc * w, z * w, w);\n"
             "  vec3 eyePos = vec3(0.0);\n  vec3 eyeNormal = vec3(0.0, 0.0, 1.0);\n";
    } else {
        // Negating y puts the top row first. A pixel spans 2 / width in normalised coordinates, so
        // 1 / width is the half-pixel shift (0.00125 at 800 pixels); it is scaled by c.w to
        // survive the perspective divide.
        s << "  vec4 pos = vec4(vx_Position.xyz, 1.0);\n"
             "  vec4 c = vx_WorldViewProj * pos;\n"
             "  gl_Position = vec4(c.x + c.w / vx_Viewport.z, -c.y + c.w / vx_Viewport.w, c.z, "
             "c.w);\n"
             "  vec3 eyePos = (vx_WorldView * pos).xyz;\n";
        if (k.hasNormal) {
            // The zero fourth component keeps any translation in the matrix out of the normal.
            s << "  vec3 eyeNormal = (vx_NormalMatrix * vec4(vx_Normal, 0.0)).xyz;\n";
            if (k.normalize) s << "  eyeNormal = normalize(eyeNormal);\n";
        } else {
            // With a zero normal every dot(eyeNormal, L) is 0, so lit vertices without normals
            // receive just ambient and emissive light.
            s << "  vec3 eyeNormal = vec3(0.0);\n";
        }
        if (k.clipMask) {
            s << "  vec4 worldPos = vx_World * pos;\n";
            // Each element is written, since a distance left unset would be undefined. Disabled
            // planes get 1.0, which is never clipped: a mask of 5 tests planes 0 and 2 only.
            for (unsigned i = 0; i < limits::ClipPlanes; ++i)
                s << "  gl_ClipDistance[" << i << "] = "
                  << ((k.clipMask >> i) & 1
                          ? "dot(worldPos, vx_ClipPlane[" + std::to_string(i) + "])"
                          : std::string("1.0"))
                  << ";\n";
        }
    }
    // Pre-transformed vertices skip lighting even when the key asks for it, as they have no
    // camera-space position.
    if (k.lighting && !k.rhw) {
        s << "  vec4 mDiffuse = " << SourceColour(k.diffuseSource, "vx_MaterialDiffuse", k) << ";\n"
          << "  vec4 mAmbient = " << SourceColour(k.ambientSource, "vx_MaterialAmbient", k) << ";\n"
          << "  vec4 mSpecular = " << SourceColour(k.specularSource, "vx_MaterialSpecular", k)
          << ";\n"
          << "  vec4 mEmissive = " << SourceColour(k.emissiveSource, "vx_MaterialEmissive", k)
          << ";\n"
          << "  vec3 ambient = vx_GlobalAmbient.rgb;\n  vec3 diffuse = vec3(0.0);\n  vec3 specular "
             "= vec3(0.0);\n"
          << "  vec3 toEye = " << (k.localViewer ? "normalize(-eyePos)" : "vec3(0.0, 0.0, -1.0)")
          << ";\n";
        // Each light gets its own GLSL block so that L, att and the other locals can be declared
        // again for the next one.
        for (unsigned i = 0; i < k.lightCount; ++i) {
            s << "  {\n    vec3 L;\n    float att = 1.0;\n";
            if (k.lightTypes[i] == D3DLIGHT_DIRECTIONAL) {
                s << "    L = vx_LightDirection[" << i << "].xyz;\n";
            } else {
                // Attenuation is 1 / (a.x + a.y * dist + a.z * dist * dist): factors 1, 0, 0.25 at
                // distance 2 give 1 / 2 = 0.5. It is 0 beyond the range held in the position's w.
                // The fallbacks avoid dividing by zero when the vertex sits on the light or all
                // factors are 0.
                s << "    vec3 d = vx_LightPosition[" << i << "].xyz - eyePos;\n"
                  << "    float dist = length(d);\n    L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, "
                     "-1.0);\n"
                  << "    vec4 a = vx_LightAttenuation[" << i << "];\n"
                  << "    float den = a.x + a.y * dist + a.z * dist * dist;\n"
                  << "    att = dist > vx_LightPosition[" << i
                  << "].w ? 0.0 : (den > 0.0 ? 1.0 / den : 1.0);\n";
            }
            // Ambient is added before the facing test, so surfaces turned away from the light
            // still receive it.
            s << "    ambient += att * vx_LightAmbient[" << i << "].rgb;\n"
              << "    float nl = dot(eyeNormal, L);\n"
              << "    if (nl > 0.0) {\n"
              << "      diffuse += att * nl * vx_LightDiffuse[" << i << "].rgb;\n";
            // Uses the half vector between eye and light, only for surfaces facing the light. The
            // nh test keeps pow away from negative or zero bases, where GLSL leaves it undefined.
            if (k.specularEnable) {
                s << "      float nh = dot(eyeNormal, normalize(toEye + L));\n"
                  << "      if (nh > 0.0) specular += att * pow(nh, vx_MaterialPower.x) * "
                     "vx_LightSpecular["
                  << i << "].rgb;\n";
            }
            s << "    }\n  }\n";
        }
        // Alpha comes from the diffuse source alone; lights do not affect it. Clamping here means
        // saturated colours are interpolated, not the raw sums.
        s << "  vx_Color = clamp(vec4(mEmissive.rgb + ambient * mAmbient.rgb + diffuse * "
             "mDiffuse.rgb, mDiffuse.a), "
             "0.0, 1.0);\n"
          << "  vx_Specular = clamp(vec4(specular * mSpecular.rgb, mSpecular.a), 0.0, 1.0);\n";
    } else {
        s << "  vx_Color = " << (k.hasDiffuse ? "vx_Diffuse" : "vec4(1.0)") << ";\n"
          << "  vx_Specular = " << (k.hasSpecular ? "vx_SpecularIn" : "vec4(0.0)") << ";\n";
    }
    for (unsigned i = 0; i < k.texOutputs; ++i) {
        const VertexTexOutput& t = k.tex[i];
        s << "  {\n    vec4 t;\n";
        switch (t.gen) {
            case 1:
                s << "    t = vec4(eyeNormal, 1.0);\n";
                break;
            case 2:
                s << "    t = vec4(eyePos, 1.0);\n";
                break;
            case 3:
                // Mirrors the direction to the camera about the normal: if e equals a unit normal,
                // the result is that normal again.
                s << "    { vec3 e = normalize(-eyePos); t = vec4(2.0 * dot(e, eyeNormal) * "
                     "eyeNormal - e, 1.0); }\n";
                break;
            default:
                if (t.source < k.texSets) {
                    // Missing components read as 1 for the first, 0 after it, so that row 3 of a
                    // texture matrix translates 2D coordinates as on Direct3D 9.
                    static const char* expand[5] = {"", "vec4(v.x, 1.0, 0.0, 0.0)",
                                                    "vec4(v.xy, 1.0, 0.0)", "vec4(v.xyz, 1.0)",
                                                    "v"};
                    // The set size picks the expansion and must be 1 to 4, as entry 0 is empty and
                    // would leave the assignment without a value. The int cast matters: a uint8_t
                    // would be streamed as a character.
                    s << "    vec4 v = vx_TexCoord" << int(t.source)
                      << ";\n    t = " << expand[k.texSetSize[t.source]] << ";\n";
                } else {
                    // A missing set reads like a 2D coordinate of (0, 0) after expansion, so
                    // matrix translation still works.
                    s << "    t = vec4(0.0, 0.0, 1.0, 0.0);\n";
                }
        }
        if (t.count) {
            s << "    t = vx_TextureMatrix[" << i << "] * t;\n";
            // The fragment stage divides by w, so the last counted component is moved there: a
            // count of 3 yields vec4(t.xy, 0.0, t.z).
            if (t.projected) {
                static const char* comp = "xyzw";
                s << "    t = vec4(t.xy, 0.0, t." << comp[t.count - 1] << ");\n";
            } else {
                s << "    t.w = 1.0;\n";
            }
        } else {
            // With w at 1, a later divide by w changes nothing.
            s << "    t.w = 1.0;\n";
        }
        s << "    vx_Tex" << i << " = t;\n  }\n";
    }
    s << "}\n";
    return s.str();
}

namespace {

bool ArgIsTexture(DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; }

// Replication comes before complement, so both flags together give one minus alpha. Colour results
// stay vec4 so that Op can append .rgb or .a; alpha results are already scalar. A texture argument
// names tex<stage>, which exists only if the stage is marked as sampled.
std::string Arg(DWORD arg, int stage, bool alpha) {
    std::string v;
    switch (arg & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE:
            v = "vx_Color";
            break;
        case D3DTA_CURRENT:
            v = "current";
            break;
        case D3DTA_TEXTURE:
            v = "tex" + std::to_string(stage);
            break;
        case D3DTA_TFACTOR:
            v = "vx_TextureFactor";
            break;
        case D3DTA_SPECULAR:
            v = "vx_Specular";
            break;
        default:
            v = "current";
            break;
    }
    if (arg & D3DTA_ALPHAREPLICATE) v = "vec4(" + v + ".a)";
    if (arg & D3DTA_COMPLEMENT) v = "(vec4(1.0) - " + v + ")";
    return alpha ? "(" + v + ").a" : "(" + v + ")";
}

// A colour (vec4 arguments, rgb result) or alpha (float) operation.
std::string Op(const StageKey& st, int i, bool alpha) {
    // The returned text is not wrapped in parentheses or clamped, so it is fit for use as a whole
    // initialiser but not inside a larger expression.
    DWORD op = alpha ? st.alphaOp : st.colorOp;
    std::string a1 = Arg(alpha ? st.alphaArg1 : st.colorArg1, i, alpha);
    std::string a2 = Arg(alpha ? st.alphaArg2 : st.colorArg2, i, alpha);
    std::string tex = "tex" + std::to_string(i);
    std::string c = alpha ? "" : ".rgb";
    std::string x1 = a1 + c, x2 = a2 + c;
    // mix weights its second operand by f, hence the swapped order: f = 0.25 gives a quarter of
    // argument 1 and three quarters of argument 2.
    auto blend = [&](const std::string& f) { return "mix(" + x2 + ", " + x1 + ", " + f + ")"; };
    switch (op) {
        case D3DTOP_SELECTARG1:
            return x1;
        case D3DTOP_SELECTARG2:
            return x2;
        case D3DTOP_PREMODULATE:
        case D3DTOP_MODULATE:
            return x1 + " * " + x2;
        case D3DTOP_MODULATE2X:
            return x1 + " * " + x2 + " * 2.0";
        case D3DTOP_MODULATE4X:
            return x1 + " * " + x2 + " * 4.0";
        case D3DTOP_ADD:
            return x1 + " + " + x2;
        // The 0.5 bias lets an argument darken as well as brighten: 0.75 with 0.25 gives 0.5.
        case D3DTOP_ADDSIGNED:
            return x1 + " + " + x2 + " - 0.5";
        case D3DTOP_ADDSIGNED2X:
            return "(" + x1 + " + " + x2 + " - 0.5) * 2.0";
        case D3DTOP_SUBTRACT:
            return x1 + " - " + x2;
        // Sum less product stays within 1 for inputs in 0..1: 0.5 and 0.5 give 0.75.
        case D3DTOP_ADDSMOOTH:
            return x1 + " + " + x2 + " - " + x1 + " * " + x2;
        case D3DTOP_BLENDDIFFUSEALPHA:
            return blend("vx_Color.a");
        case D3DTOP_BLENDTEXTUREALPHA:
            return blend(tex + ".a");
        case D3DTOP_BLENDFACTORALPHA:
            return blend("vx_TextureFactor.a");
        case D3DTOP_BLENDCURRENTALPHA:
            return blend("current.a");
        // Argument 1 is taken as already multiplied by its alpha, so only argument 2 is scaled.
        case D3DTOP_BLENDTEXTUREALPHAPM:
            return x1 + " + " + x2 + " * (1.0 - " + tex + ".a)";
        // This and the next three operations mix a colour with an alpha, which has no scalar
        // counterpart, so the alpha form passes argument 1 through.
        case D3DTOP_MODULATEALPHA_ADDCOLOR:
            return alpha ? x1 : a1 + ".rgb + " + a1 + ".a * " + a2 + ".rgb";
        case D3DTOP_MODULATECOLOR_ADDALPHA:
            return alpha ? x1 : a1 + ".rgb * " + a2 + ".rgb + vec3(" + a1 + ".a)";
        case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
            return alpha ? x1 : "(1.0 - " + a1 + ".a) * " + a2 + ".rgb + " + a1 + ".rgb";
        case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
            return alpha ? x1
                         : "(vec3(1.0) - " + a1 + ".rgb) * " + a2 + ".rgb + vec3(" + a1 + ".a)";
        case D3DTOP_DOTPRODUCT3: {
            std::string d =
                "clamp(dot(" + a1 + ".rgb - 0.5, " + a2 + ".rgb - 0.5) * 4.0, 0.0, 1.0)";
            return alpha ? d : "vec3(" + d + ")";
        }
        default:
            return alpha ? "current.a" : "current.rgb";  // DISABLE and the bump-map ops
    }
}

}  // namespace

// Has to cover each operation whose generated text mentions the stage's texture, or the shader
// would use an undeclared variable. Texture-alpha blends and bump operations read it whatever
// their arguments are, while the select operations look at one argument so that an ignored one
// does not force a fetch.
bool ReadsTexture(DWORD op, DWORD arg1, DWORD arg2) {
    switch (op) {
        case D3DTOP_DISABLE:
            return false;
        case D3DTOP_SELECTARG1:
            return ArgIsTexture(arg1);
        case D3DTOP_SELECTARG2:
            return ArgIsTexture(arg2);
        case D3DTOP_BLENDTEXTUREALPHA:
        case D3DTOP_BLENDTEXTUREALPHAPM:
        case D3DTOP_BUMPENVMAP:
        case D3DTOP_BUMPENVMAPLUMINANCE:
            return true;
        default:
            return ArgIsTexture(arg1) || ArgIsTexture(arg2);
    }
}

// With no stages the result is the interpolated vertex colour, still subject to the specular add
// and the alpha test.
std::string GenerateFixedFragment(const FragmentKey& k) {
    std::ostringstream s;
    const char* flat = k.flat ? "flat " : "";
    s << "#version 450 core\n" << FixedBlockGlsl();
    s << flat << "in vec4 vx_Color;\n" << flat << "in vec4 vx_Specular;\n";
    for (unsigned i = 0; i < k.stageCount; ++i) {
        s << "in vec4 vx_Tex" << i << ";\n";
        s << "layout(binding = " << i << ") uniform sampler2D vx_Sampler" << i << ";\n";
    }
    s << "layout(location = 0) out vec4 vx_FragColor;\n";
    // These three locals sit outside the stage blocks because they carry results from one stage to
    // the next.
    s << "void main() {\n  vec4 current = vx_Color;\n  vec2 bump = vec2(0.0);\n  float bumpLum = "
         "1.0;\n";
    for (unsigned i = 0; i < k.stageCount; ++i) {
        const StageKey& st = k.stages[i];
        s << "  // stage " << i << "\n  {\n";
        if (st.sampled) {
            // The divide comes before the bump offset, so the offset itself is not scaled by w.
            s << "    vec2 uv = vx_Tex" << i << ".xy"
              << (st.projected ? " / vx_Tex" + std::to_string(i) + ".w" : "") << ";\n";
            if (st.bumpInput) s << "    uv += bump;\n";
            s << "    vec4 tex" << i << " = texture(vx_Sampler" << i << ", uv)";
            if (st.bumpInput && st.bumpLuminance) s << " * vec4(vec3(bumpLum), 1.0)";
            s << ";\n";
        }
        // Red and green of this stage's texel are du and dv. A matrix of 0.5, 0, 0, 0.5 with du
        // 0.2 and dv -0.4 gives an offset of (0.1, -0.2).
        if (st.colorOp == D3DTOP_BUMPENVMAP || st.colorOp == D3DTOP_BUMPENVMAPLUMINANCE) {
            // Direct3D: u' = u + M00 du + M10 dv, v' = v + M01 du + M11 dv for the next stage.
            s << "    vec4 m = vx_BumpEnvMat[" << i << "];\n"
              << "    bump = vec2(m.x * tex" << i << ".r + m.z * tex" << i << ".g, m.y * tex" << i
              << ".r + m.w * tex" << i << ".g);\n";
            // Scale 0.5 and offset 0.25 with blue at 1 give 0.75.
            if (st.colorOp == D3DTOP_BUMPENVMAPLUMINANCE)
                s << "    bumpLum = clamp(tex" << i << ".b * vx_BumpEnvLum[" << i
                  << "].x + vx_BumpEnvLum[" << i << "].y, 0.0, 1.0);\n";
        } else {
            // Clears the offset so that it reaches only the stage right after the bump stage.
            s << "    bump = vec2(0.0);\n";
        }
        // Colour and alpha are both computed before current is replaced, so each sees the previous
        // stage's result.
        s << "    vec3 rgb = " << Op(st, int(i), false) << ";\n";
        s << "    float a = " << Op(st, int(i), true) << ";\n";
        s << "    current = clamp(vec4(rgb, a), 0.0, 1.0);\n  }\n";
    }
    // Runs after the last stage and leaves alpha alone, so the alpha test is unaffected.
    if (k.specularAdd) s << "  current.rgb = clamp(current.rgb + vx_Specular.rgb, 0.0, 1.0);\n";
    if (k.alphaFunc) {
        static const char* cmp[9] = {"", "false", "<", "==", "<=", ">", "!=", ">=", "true"};
        const char* c = cmp[k.alphaFunc <= 8 ? k.alphaFunc : 8];
        // The test is made in whole steps of 0 to 255, so equality works despite float error and
        // vx_AlphaRef.x must be on that scale. With GREATEREQUAL and a reference of 128, alpha 0.4
        // becomes 102 and is discarded.
        if (k.alphaFunc == D3DCMP_NEVER)
            s << "  discard;\n";
        else if (k.alphaFunc != D3DCMP_ALWAYS)
            s << "  if (!(round(current.a * 255.0) " << c << " vx_AlphaRef.x)) discard;\n";
    }
    s << "  vx_FragColor = current;\n}\n";
    return s.str();
}

}  // namespace platform::d3d9
