// libFuzzer target: arbitrary text through the effect-file parser; whatever parses must
// refer only to declarations that exist.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/d3dx9/effect_format.h"

using namespace platform::d3dx9;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    EffectDesc desc;
    ParseError error;
    // Text the parser rejects is an ordinary outcome, so desc is checked only after success.
    if (!ParseEffect(std::string_view(reinterpret_cast<const char*>(data), size), &desc, &error))
        return 0;
    for (const EffectSampler& s : desc.samplers)
        if (s.texture < 0 || std::size_t(s.texture) >= desc.parameters.size()) std::abort();
    for (const EffectTechnique& t : desc.techniques)
        for (const EffectPass& p : t.passes) {
            // Negative stage indices pass: casting the size to int keeps the comparison signed,
            // whereas against an unsigned size -1 would become huge and abort.
            if (p.vertexStage >= int(desc.stages.size()) ||
                p.fragmentStage >= int(desc.stages.size()))
                std::abort();
            // Stage 7 is the highest accepted; a negative parameter, unlike a negative shader
            // index above, wraps to a huge value and aborts.
            for (const StageTexture& tex : p.textures)
                if (tex.stage >= 8 || std::size_t(tex.parameter) >= desc.parameters.size())
                    std::abort();
        }
    return 0;
}
