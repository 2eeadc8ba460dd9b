// Parser of our effect format (effect_format.md): a tokeniser that counts lines, then one
// recursive-descent pass that fills an EffectDesc. State and value names are looked up in
// tables, case-insensitively; the file's own names (parameters, samplers, stages,
// techniques) are case-sensitive.
#include "platform/d3dx9/effect_format.h"

#include <bit>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/win32/wstring.h"

namespace platform::d3dx9 {
namespace {

// Bounds the indices written in brackets in a pass (0 to 7) and the number of sampler blocks in a
// file. The message in Sampler() spells out the 8, so both have to change together.
constexpr DWORD MaxStages = 8;

// Domain of a state's value: it picks the table of names that Value() accepts and decides how a
// number is read. Number and Float have no names at all. Float stores the bits of a float, and the
// other kinds store a whole number.
enum class Kind {
    Bool,
    Number,
    Float,
    Blend,
    BlendOp,
    Cmp,
    Cull,
    Fill,
    Shade,
    MaterialSource,
    TextureOp,
    TextureArg,
    TransformFlags,
    Address,
    Filter
};

// One accepted spelling and the Direct3D constant it stands for. The tables spell names in lower
// case, but the lookup ignores case, so SrcAlpha finds srcalpha.
struct NamedValue {
    const char* name;
    DWORD value;
};

// Gives the table of names for a kind. The tables are function-local statics, built on the first
// call and kept from then on, so the returned reference stays valid. A constant that has no name
// here can still be written as a number, because Value() takes numbers for each kind.
const std::vector<NamedValue>& ValuesOf(Kind kind) {
    static const std::vector<NamedValue> none;
    static const std::vector<NamedValue> boolean = {{"false", 0}, {"true", 1}};
    static const std::vector<NamedValue> blend = {{"zero", D3DBLEND_ZERO},
                                                  {"one", D3DBLEND_ONE},
                                                  {"srccolor", D3DBLEND_SRCCOLOR},
                                                  {"invsrccolor", D3DBLEND_INVSRCCOLOR},
                                                  {"srcalpha", D3DBLEND_SRCALPHA},
                                                  {"invsrcalpha", D3DBLEND_INVSRCALPHA},
                                                  {"destalpha", D3DBLEND_DESTALPHA},
                                                  {"invdestalpha", D3DBLEND_INVDESTALPHA},
                                                  {"destcolor", D3DBLEND_DESTCOLOR},
                                                  {"invdestcolor", D3DBLEND_INVDESTCOLOR},
                                                  {"srcalphasat", D3DBLEND_SRCALPHASAT}};
    static const std::vector<NamedValue> blendOp = {{"add", D3DBLENDOP_ADD},
                                                    {"subtract", D3DBLENDOP_SUBTRACT},
                                                    {"revsubtract", D3DBLENDOP_REVSUBTRACT},
                                                    {"min", D3DBLENDOP_MIN},
                                                    {"max", D3DBLENDOP_MAX}};
    static const std::vector<NamedValue> cmp = {{"never", D3DCMP_NEVER},
                                                {"less", D3DCMP_LESS},
                                                {"equal", D3DCMP_EQUAL},
                                                {"lessequal", D3DCMP_LESSEQUAL},
                                                {"greater", D3DCMP_GREATER},
                                                {"notequal", D3DCMP_NOTEQUAL},
                                                {"greaterequal", D3DCMP_GREATEREQUAL},
                                                {"always", D3DCMP_ALWAYS}};
    static const std::vector<NamedValue> cull = {
        {"none", D3DCULL_NONE}, {"cw", D3DCULL_CW}, {"ccw", D3DCULL_CCW}};
    static const std::vector<NamedValue> fill = {
        {"point", D3DFILL_POINT}, {"wireframe", D3DFILL_WIREFRAME}, {"solid", D3DFILL_SOLID}};
    static const std::vector<NamedValue> shade = {{"flat", D3DSHADE_FLAT},
                                                  {"gouraud", D3DSHADE_GOURAUD}};
    static const std::vector<NamedValue> material = {
        {"material", D3DMCS_MATERIAL}, {"color1", D3DMCS_COLOR1}, {"color2", D3DMCS_COLOR2}};
    static const std::vector<NamedValue> textureOp = {
        {"disable", D3DTOP_DISABLE},
        {"selectarg1", D3DTOP_SELECTARG1},
        {"selectarg2", D3DTOP_SELECTARG2},
        {"modulate", D3DTOP_MODULATE},
        {"modulate2x", D3DTOP_MODULATE2X},
        {"modulate4x", D3DTOP_MODULATE4X},
        {"add", D3DTOP_ADD},
        {"addsigned", D3DTOP_ADDSIGNED},
        {"addsigned2x", D3DTOP_ADDSIGNED2X},
        {"subtract", D3DTOP_SUBTRACT},
        {"addsmooth", D3DTOP_ADDSMOOTH},
        {"blenddiffusealpha", D3DTOP_BLENDDIFFUSEALPHA},
        {"blendtexturealpha", D3DTOP_BLENDTEXTUREALPHA},
        {"blendfactoralpha", D3DTOP_BLENDFACTORALPHA},
        {"blendtexturealphapm", D3DTOP_BLENDTEXTUREALPHAPM},
        {"blendcurrentalpha", D3DTOP_BLENDCURRENTALPHA},
        {"premodulate", D3DTOP_PREMODULATE},
        {"modulatealpha_addcolor", D3DTOP_MODULATEALPHA_ADDCOLOR},
        {"modulatecolor_addalpha", D3DTOP_MODULATECOLOR_ADDALPHA},
        {"modulateinvalpha_addcolor", D3DTOP_MODULATEINVALPHA_ADDCOLOR},
        {"modulateinvcolor_addalpha", D3DTOP_MODULATEINVCOLOR_ADDALPHA},
        {"bumpenvmap", D3DTOP_BUMPENVMAP},
        {"bumpenvmapluminance", D3DTOP_BUMPENVMAPLUMINANCE},
        {"dotproduct3", D3DTOP_DOTPRODUCT3}};
    // The last two entries are modifier bits, meant to be joined to one of the sources above them:
    // texture|complement gives 0x2 | 0x10 = 0x12.
    static const std::vector<NamedValue> textureArg = {{"diffuse", D3DTA_DIFFUSE},
                                                       {"current", D3DTA_CURRENT},
                                                       {"texture", D3DTA_TEXTURE},
                                                       {"tfactor", D3DTA_TFACTOR},
                                                       {"specular", D3DTA_SPECULAR},
                                                       {"complement", D3DTA_COMPLEMENT},
                                                       {"alphareplicate", D3DTA_ALPHAREPLICATE}};
    // projected is a flag that goes on top of a count: count3|projected gives 3 | 256 = 259.
    static const std::vector<NamedValue> transformFlags = {
        {"disable", D3DTTFF_DISABLE}, {"count1", D3DTTFF_COUNT1}, {"count2", D3DTTFF_COUNT2},
        {"count3", D3DTTFF_COUNT3},   {"count4", D3DTTFF_COUNT4}, {"projected", D3DTTFF_PROJECTED}};
    static const std::vector<NamedValue> address = {{"wrap", D3DTADDRESS_WRAP},
                                                    {"mirror", D3DTADDRESS_MIRROR},
                                                    {"clamp", D3DTADDRESS_CLAMP},
                                                    {"border", D3DTADDRESS_BORDER},
                                                    {"mirroronce", D3DTADDRESS_MIRRORONCE}};
    static const std::vector<NamedValue> filter = {{"none", D3DTEXF_NONE},
                                                   {"point", D3DTEXF_POINT},
                                                   {"linear", D3DTEXF_LINEAR},
                                                   {"anisotropic", D3DTEXF_ANISOTROPIC}};
    switch (kind) {
        case Kind::Bool:
            return boolean;
        case Kind::Blend:
            return blend;
        case Kind::BlendOp:
            return blendOp;
        case Kind::Cmp:
            return cmp;
        case Kind::Cull:
            return cull;
        case Kind::Fill:
            return fill;
        case Kind::Shade:
            return shade;
        case Kind::MaterialSource:
            return material;
        case Kind::TextureOp:
            return textureOp;
        case Kind::TextureArg:
            return textureArg;
        case Kind::TransformFlags:
            return transformFlags;
        case Kind::Address:
            return address;
        case Kind::Filter:
            return filter;
        // Number and Float end up here. With an empty table, any identifier given for such a state
        // fails in Value() as not being a value of it.
        default:
            return none;
    }
}

// Ties a state's spelling to its Direct3D number and value domain. The number is a plain DWORD so
// that one struct serves three different enums; the code that stores the state casts it back to
// the enum of the table it came from.
struct StateName {
    const char* name;
    DWORD state;
    Kind kind;
};

// States a pass sets without an index. PassState() searches this table before the two below, so a
// name also added to one of those would still be taken as a render state.
constexpr StateName RenderStates[] = {
    {"zenable", D3DRS_ZENABLE, Kind::Bool},
    {"fillmode", D3DRS_FILLMODE, Kind::Fill},
    {"shademode", D3DRS_SHADEMODE, Kind::Shade},
    {"zwriteenable", D3DRS_ZWRITEENABLE, Kind::Bool},
    {"alphatestenable", D3DRS_ALPHATESTENABLE, Kind::Bool},
    {"srcblend", D3DRS_SRCBLEND, Kind::Blend},
    {"destblend", D3DRS_DESTBLEND, Kind::Blend},
    {"cullmode", D3DRS_CULLMODE, Kind::Cull},
    {"zfunc", D3DRS_ZFUNC, Kind::Cmp},
    {"alpharef", D3DRS_ALPHAREF, Kind::Number},
    {"alphafunc", D3DRS_ALPHAFUNC, Kind::Cmp},
    {"ditherenable", D3DRS_DITHERENABLE, Kind::Bool},
    {"alphablendenable", D3DRS_ALPHABLENDENABLE, Kind::Bool},
    {"specularenable", D3DRS_SPECULARENABLE, Kind::Bool},
    {"texturefactor", D3DRS_TEXTUREFACTOR, Kind::Number},
    {"lighting", D3DRS_LIGHTING, Kind::Bool},
    {"ambient", D3DRS_AMBIENT, Kind::Number},
    {"colorvertex", D3DRS_COLORVERTEX, Kind::Bool},
    {"localviewer", D3DRS_LOCALVIEWER, Kind::Bool},
    {"normalizenormals", D3DRS_NORMALIZENORMALS, Kind::Bool},
    {"diffusematerialsource", D3DRS_DIFFUSEMATERIALSOURCE, Kind::MaterialSource},
    {"specularmaterialsource", D3DRS_SPECULARMATERIALSOURCE, Kind::MaterialSource},
    {"ambientmaterialsource", D3DRS_AMBIENTMATERIALSOURCE, Kind::MaterialSource},
    {"emissivematerialsource", D3DRS_EMISSIVEMATERIALSOURCE, Kind::MaterialSource},
    {"clipplaneenable", D3DRS_CLIPPLANEENABLE, Kind::Number},
    {"colorwriteenable", D3DRS_COLORWRITEENABLE, Kind::Number},
    {"blendop", D3DRS_BLENDOP, Kind::BlendOp},
};

// States a pass sets for one texture stage, as in ColorOp[0]. The bump-mapping matrix, scale and
// offset entries are floats that Direct3D takes as raw bits in a DWORD, hence Kind::Float.
constexpr StateName StageStates[] = {
    {"colorop", D3DTSS_COLOROP, Kind::TextureOp},
    {"colorarg1", D3DTSS_COLORARG1, Kind::TextureArg},
    {"colorarg2", D3DTSS_COLORARG2, Kind::TextureArg},
    {"alphaop", D3DTSS_ALPHAOP, Kind::TextureOp},
    {"alphaarg1", D3DTSS_ALPHAARG1, Kind::TextureArg},
    {"alphaarg2", D3DTSS_ALPHAARG2, Kind::TextureArg},
    {"bumpenvmat00", D3DTSS_BUMPENVMAT00, Kind::Float},
    {"bumpenvmat01", D3DTSS_BUMPENVMAT01, Kind::Float},
    {"bumpenvmat10", D3DTSS_BUMPENVMAT10, Kind::Float},
    {"bumpenvmat11", D3DTSS_BUMPENVMAT11, Kind::Float},
    {"texcoordindex", D3DTSS_TEXCOORDINDEX, Kind::Number},
    {"bumpenvlscale", D3DTSS_BUMPENVLSCALE, Kind::Float},
    {"bumpenvloffset", D3DTSS_BUMPENVLOFFSET, Kind::Float},
    {"texturetransformflags", D3DTSS_TEXTURETRANSFORMFLAGS, Kind::TransformFlags},
};

// Used in two places: inside a sampler block, where the states are written without an index, and
// in a pass, where they need one, as in MinFilter[0].
constexpr StateName SamplerStates[] = {
    {"addressu", D3DSAMP_ADDRESSU, Kind::Address},
    {"addressv", D3DSAMP_ADDRESSV, Kind::Address},
    {"addressw", D3DSAMP_ADDRESSW, Kind::Address},
    {"bordercolor", D3DSAMP_BORDERCOLOR, Kind::Number},
    {"magfilter", D3DSAMP_MAGFILTER, Kind::Filter},
    {"minfilter", D3DSAMP_MINFILTER, Kind::Filter},
    {"mipfilter", D3DSAMP_MIPFILTER, Kind::Filter},
    {"maxmiplevel", D3DSAMP_MAXMIPLEVEL, Kind::Number},
    {"maxanisotropy", D3DSAMP_MAXANISOTROPY, Kind::Number},
};

// Linear search that returns a pointer into the static table, or null for an unknown name. N is
// deduced from the argument, so a table can grow without a separate count to maintain.
template <std::size_t N>
const StateName* FindState(const StateName (&table)[N], std::string_view name) {
    for (const StateName& s : table)
        if (platform::EqualIgnoringCase(s.name, name)) return &s;
    return nullptr;
}

// End is the default of a fresh Lexeme, which is how Next() reports the end of the text. Keywords
// have no token of their own: they arrive as identifiers and the parser compares their text.
enum class Token { End, Identifier, Number, String, Code, Punct };

// One token with its own copy of the text. For strings and code blocks the text excludes the
// quotes.
struct Lexeme {
    Token token = Token::End;
    std::string text;
    int line = 1;
    int codeLine = 1;  // for code blocks: the line where the code itself starts
};

// Splits the text into lexemes on demand, one per Next() call, with no way to step back. It holds
// a view, not a copy, so the text has to outlive it.
class Lexer {
public:
    explicit Lexer(std::string_view text) : text(text) {}

    // False with *error set for text that does not tokenise.
    bool Next(Lexeme* out, ParseError* error) {
        // Runs before the line is recorded, so that a token gets the line it stands on and not the
        // line where the previous one ended.
        SkipSpaceAndComments();
        *out = Lexeme{};
        out->line = line;
        // The lexeme was just reset, so its token is End. Further calls at the end of the text
        // give End again, which lets the parser's loops stop on it without a special check.
        if (pos >= text.size()) return true;
        char c = text[pos];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t start = pos;
            while (pos < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[pos])) || text[pos] == '_'))
                ++pos;
            out->token = Token::Identifier;
            out->text = std::string(text.substr(start, pos - start));
            return true;
        }
        // Takes a generous run of characters and leaves the check to the parser, which knows
        // whether a float or a whole number is due. Letters are included for 0xFF and 1e5, and so
        // that 12abc stays one bad token instead of splitting in two. A sign continues the number
        // only after e or E: 1e-3 is one token, 1-2 is two.
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') {
            std::size_t start = pos++;
            while (pos < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[pos])) || text[pos] == '.' ||
                    ((text[pos] == '-' || text[pos] == '+') &&
                     (text[pos - 1] == 'e' || text[pos - 1] == 'E'))))
                ++pos;
            out->token = Token::Number;
            out->text = std::string(text.substr(start, pos - start));
            return true;
        }
        // Has to be tested before the plain string below, which would read the first two of the
        // three quotes as an empty string.
        if (text.substr(pos, 3) == "\"\"\"") {
            std::size_t start = pos + 3;
            int startLine = line;
            std::size_t end = text.find("\"\"\"", start);
            if (end == std::string_view::npos)
                return Fail(error, startLine, "code block without closing \"\"\"");
            out->token = Token::Code;
            out->text = std::string(text.substr(start, end - start));
            out->codeLine = startLine;
            // Counts the newlines inside the block so that later tokens have the right line. This
            // comes after the starting line has been stored, since that one must not include them.
            for (char ch : out->text) line += ch == '\n';
            pos = end + 3;
            return true;
        }
        if (c == '"') {
            std::size_t end = text.find('"', pos + 1);
            // A string has to close on the line it opens on. Without this test, a forgotten quote
            // would swallow text up to the next quote further down and the error would point
            // there. There are no escapes; a backslash is kept as an ordinary character.
            std::size_t newline = text.find('\n', pos + 1);
            if (end == std::string_view::npos ||
                (newline != std::string_view::npos && newline < end))
                return Fail(error, line, "string without closing quote");
            out->token = Token::String;
            out->text = std::string(text.substr(pos + 1, end - pos - 1));
            pos = end + 1;
            return true;
        }
        if (std::strchr("{}[]=;,|", c)) {
            out->token = Token::Punct;
            out->text = std::string(1, c);
            ++pos;
            return true;
        }
        return Fail(error, line, std::string("unexpected character '") + c + "'");
    }

private:
    // Returns false so that a caller can report and leave in one statement. The line is a
    // parameter because an unclosed code block is reported at its opening quotes.
    static bool Fail(ParseError* error, int line, std::string message) {
        error->line = line;
        error->message = std::move(message);
        return false;
    }
    // Loops until none of the forms matches, so any mix of blanks and comments is skipped in one
    // call. A line comment stops in front of its newline, which the next round then counts.
    void SkipSpaceAndComments() {
        while (pos < text.size()) {
            char c = text[pos];
            if (c == '\n') {
                ++line;
                ++pos;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos;
            } else if (text.substr(pos, 2) == "//") {
                while (pos < text.size() && text[pos] != '\n') ++pos;
            } else if (text.substr(pos, 2) == "/*") {
                // A block comment that is not closed runs to the end of the text without an error;
                // the parser then sees End and complains if something was still due. The
                // characters are stepped through one by one to keep the line count right.
                std::size_t end = text.find("*/", pos + 2);
                std::size_t stop = end == std::string_view::npos ? text.size() : end + 2;
                for (; pos < stop; ++pos) line += text[pos] == '\n';
            } else {
                return;
            }
        }
    }

    std::string_view text;
    std::size_t pos = 0;
    int line = 1;
};

// Recursive descent with one token of lookahead, held in current. Each rule starts with current on
// its first token and, on success, leaves it on the first token after the rule. A false return
// means error is already filled in, so callers just pass it up. Names are resolved as they are
// read, so textures and stages must be declared before the samplers and passes that use them.
class Parser {
public:
    Parser(std::string_view text, EffectDesc* desc, ParseError* error)
        : lexer(text), desc(desc), error(error) {}

    // Reads the header, such as vxfx 1 "name"; and then items until the end. A technique is
    // required, while parameters, samplers and stages may be absent.
    bool Run() {
        if (!Advance()) return false;
        if (!IsIdentifier(EffectMagic)) return Fail("the file does not start with \"vxfx\"");
        if (!Advance()) return false;
        // Compares the text and not the value, so 1.0 or 01 is refused as well.
        if (current.token != Token::Number || current.text != "1")
            return Fail("unsupported format version");
        if (!Advance()) return false;
        // Set as soon as the version has been accepted, before anything else can fail, because
        // ParseEffect() keeps this name even when the rest of the file is in error.
        desc->fileName = "effect";
        if (current.token == Token::String) {
            desc->fileName = current.text;
            if (!Advance()) return false;
        }
        if (!Expect(";")) return false;
        while (current.token != Token::End)
            if (!Item()) return false;
        if (desc->techniques.empty()) return Fail("the file declares no technique");
        return true;
    }

private:
    // Overwrites current, so any text still needed from the old token has to be copied first.
    bool Advance() { return lexer.Next(&current, error); }
    // Reports at the line of the current token, so a check made after Advance() points at the
    // token that follows.
    bool Fail(std::string message) {
        error->line = current.line;
        error->message = std::move(message);
        return false;
    }
    bool IsPunct(const char* p) const { return current.token == Token::Punct && current.text == p; }
    bool IsIdentifier(std::string_view name) const {
        return current.token == Token::Identifier && current.text == name;
    }
    bool Expect(const char* p) {
        if (!IsPunct(p)) return Fail(std::string("expected '") + p + "'");
        return Advance();
    }
    // Reads a name that the file declares. what goes into the message for a token that is not an
    // identifier. Uses of a name do not come through here; they are looked up among the
    // declarations instead.
    bool Name(std::string* out, const char* what) {
        if (current.token != Token::Identifier) return Fail(std::string("expected ") + what);
        if (current.text.starts_with("gl_") || current.text.starts_with("vx_"))
            return Fail("names starting with gl_ or vx_ are reserved: " + current.text);
        *out = current.text;
        return Advance();
    }

    // Chooses the rule from the first token. The whole identifier is compared, so float does not
    // match float4 and the order of the table does not matter.
    bool Item() {
        static constexpr std::pair<const char*, ParameterType> types[] = {
            {"float", ParameterType::Float},       {"float2", ParameterType::Float2},
            {"float3", ParameterType::Float3},     {"float4", ParameterType::Float4},
            {"float4x4", ParameterType::Float4x4}, {"texture", ParameterType::Texture}};
        for (const auto& [keyword, type] : types)
            if (IsIdentifier(keyword)) return Parameter(type);
        if (IsIdentifier("sampler")) return Sampler();
        if (IsIdentifier("vertex") || IsIdentifier("fragment")) return Stage();
        if (IsIdentifier("technique")) return Technique();
        return Fail("expected a parameter, sampler, stage or technique, found '" + current.text +
                    "'");
    }

    // Parameters, samplers and stages share one set of names. Each of the three is added to desc
    // after this check, so a declaration does not collide with itself. Techniques are outside the
    // set and are compared with each other in Technique().
    bool Unique(const std::string& name) {
        bool taken = desc->FindParameter(name) >= 0;
        for (const EffectSampler& s : desc->samplers) taken |= s.name == name;
        for (const EffectStage& s : desc->stages) taken |= s.name == name;
        if (taken) return Fail("'" + name + "' is declared twice");
        return true;
    }

    // Reads, for example, float4 tint = 1, 0.5; which leaves defaults at 1, 0.5, 0, 0: values that
    // are not given stay at the zero the array starts with.
    bool Parameter(ParameterType type) {
        EffectParameter p;
        p.type = type;
        if (!Advance() || !Name(&p.name, "a parameter name") || !Unique(p.name)) return false;
        if (IsPunct("=")) {
            if (type == ParameterType::Texture) return Fail("a texture parameter takes no default");
            if (!Advance()) return false;
            unsigned n = 0;
            for (;;) {
                // Tested before each value is read, which also keeps n inside defaults: the
                // largest count, 16 for float4x4, is exactly the size of that array.
                if (n == FloatCount(type))
                    return Fail("too many default values for '" + p.name + "'");
                float v;
                if (!Float(&v)) return false;
                p.defaults[n++] = v;
                if (!IsPunct(",")) break;
                if (!Advance()) return false;
            }
        }
        if (!Expect(";")) return false;
        desc->parameters.push_back(std::move(p));
        return true;
    }

    bool Float(float* out) {
        if (current.token != Token::Number) return Fail("expected a number");
        const char* begin = current.text.c_str();
        char* end = nullptr;
        *out = std::strtof(begin, &end);
        // The number must use up the whole token. For 1.0f strtof stops before the f, so the token
        // is refused instead of being read as 1.0.
        if (end != begin + current.text.size())
            return Fail("'" + current.text + "' is not a number");
        return Advance();
    }

    // A value of the state's kind: names of its domain or numbers, joined by '|'.
    bool Value(Kind kind, DWORD* out) {
        *out = 0;
        // One round per part of the value. Parts are combined with a bitwise or, so
        // ColorWriteEnable = 1|2|4 gives 7, and a value without '|' leaves in the first round.
        for (;;) {
            DWORD part = 0;
            if (current.token == Token::Number) {
                if (kind == Kind::Float) {
                    float f;
                    if (!Float(&f)) return false;
                    // Direct3D takes float states as the bits of the float in a DWORD, so 0.5
                    // becomes 0x3F000000. A numeric conversion would turn it into 0.
                    part = std::bit_cast<DWORD>(f);
                } else {
                    const std::string& t = current.text;
                    // from_chars does not accept a 0x prefix, so it is skipped by hand: 0x10 is
                    // read as "10" in base 16, giving 16. A bare 0x is too short to count as hex
                    // and fails as decimal. A leading zero has no meaning: 010 is ten.
                    bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
                    auto [ptr, ec] = std::from_chars(t.data() + (hex ? 2 : 0), t.data() + t.size(),
                                                     part, hex ? 16 : 10);
                    // Refuses three cases with one message: no digits, as with a leading sign; a
                    // value too large for a DWORD, such as 4294967296; and leftover characters, as
                    // in 1.5.
                    if (ec != std::errc() || ptr != t.data() + t.size())
                        return Fail("'" + t + "' is not a whole number");
                    if (!Advance()) return false;
                }
            } else if (current.token == Token::Identifier) {
                const NamedValue* found = nullptr;
                for (const NamedValue& v : ValuesOf(kind))
                    if (platform::EqualIgnoringCase(v.name, current.text)) found = &v;
                if (!found) return Fail("'" + current.text + "' is not a value of this state");
                part = found->value;
                if (!Advance()) return false;
            } else {
                return Fail("expected a state value");
            }
            *out |= part;
            if (!IsPunct("|")) return true;
            if (!Advance()) return false;
        }
    }

    // Gives the index of a texture parameter and not its name. Parameters are only appended while
    // parsing, so the index remains valid.
    bool TextureParameter(int* out) {
        if (current.token != Token::Identifier) return Fail("expected a texture parameter");
        int index = desc->FindParameter(current.text);
        if (index < 0 || desc->parameters[index].type != ParameterType::Texture)
            return Fail("'" + current.text + "' is not a texture parameter");
        *out = index;
        return Advance();
    }

    // Reads a sampler block. Its place among the samplers is its device stage, so the order of the
    // blocks in the file matters. After the closing brace comes the next item directly; a
    // semicolon there would be refused by Item().
    bool Sampler() {
        EffectSampler s;
        if (!Advance() || !Name(&s.name, "a sampler name") || !Unique(s.name) || !Expect("{"))
            return false;
        while (!IsPunct("}")) {
            if (current.token != Token::Identifier) return Fail("expected a sampler state");
            // Copied because the next Advance() replaces current, while the name is still needed
            // for the lookup and the message.
            std::string state = current.text;
            if (!Advance() || !Expect("=")) return false;
            if (platform::EqualIgnoringCase(state, "texture")) {
                if (!TextureParameter(&s.texture)) return false;
            } else {
                const StateName* found = FindState(SamplerStates, state);
                if (!found) return Fail("unknown sampler state '" + state + "'");
                DWORD v;
                if (!Value(found->kind, &v)) return false;
                s.states.push_back({D3DSAMPLERSTATETYPE(found->state), v});
            }
            if (!Expect(";")) return false;
        }
        if (s.texture < 0) return Fail("sampler '" + s.name + "' names no texture");
        // Checked before the push, so the list holds at most MaxStages samplers, one for each
        // device stage.
        if (desc->samplers.size() == MaxStages) return Fail("more than 8 samplers");
        if (!Advance()) return false;
        desc->samplers.push_back(std::move(s));
        return true;
    }

    // Reads vertex or fragment, a name and a code block. The GLSL is stored as it stands, without
    // being parsed here, together with its line in the file.
    bool Stage() {
        EffectStage s;
        // Has to be read before Advance() moves current from the keyword to the name. Item() lets
        // just vertex and fragment through, so false means fragment.
        s.vertex = current.text == "vertex";
        if (!Advance() || !Name(&s.name, "a stage name") || !Unique(s.name)) return false;
        if (current.token != Token::Code) return Fail("expected GLSL code in \"\"\" quotes");
        s.code = current.text;
        s.line = current.codeLine;
        if (!Advance()) return false;
        // The semicolon after the code block is optional.
        if (IsPunct(";") && !Advance()) return false;
        desc->stages.push_back(std::move(s));
        return true;
    }

    // Reads a technique with one or more passes. It is built in a local and added to desc once its
    // closing brace has been read.
    bool Technique() {
        EffectTechnique t;
        if (!Advance() || !Name(&t.name, "a technique name")) return false;
        for (const EffectTechnique& other : desc->techniques)
            if (other.name == t.name) return Fail("technique '" + t.name + "' is declared twice");
        if (!Expect("{")) return false;
        while (!IsPunct("}")) {
            if (!IsIdentifier("pass")) return Fail("expected 'pass'");
            EffectPass p;
            if (!Advance()) return false;
            // The pass name may be left out, in which case it stays empty. Pass names are not
            // compared, so two passes may have the same one.
            if (current.token == Token::Identifier && !Name(&p.name, "a pass name")) return false;
            if (!Pass(&p)) return false;
            t.passes.push_back(std::move(p));
        }
        if (t.passes.empty()) return Fail("technique '" + t.name + "' has no pass");
        if (!Advance()) return false;
        desc->techniques.push_back(std::move(t));
        return true;
    }

    // Finds a declared stage by name and gives its index. Unique() allows one stage per name, so
    // the first match settles it, and a match of the wrong type is an error instead of a reason to
    // search on.
    bool StageOf(bool vertex, int* out) {
        if (current.token != Token::Identifier) return Fail("expected a stage name");
        for (std::size_t i = 0; i < desc->stages.size(); ++i) {
            if (desc->stages[i].name != current.text) continue;
            if (desc->stages[i].vertex != vertex)
                return Fail("'" + current.text + "' is not a " + (vertex ? "vertex" : "fragment") +
                            " stage");
            *out = int(i);
            return Advance();
        }
        return Fail("unknown stage '" + current.text + "'");
    }

    // Reads the braces of a pass and its statements, each of the form state = value; or
    // state[index] = value; and hands each one to PassState().
    bool Pass(EffectPass* p) {
        // Kept for the check after the loop, when current is already on the closing brace, perhaps
        // many lines further down.
        int passLine = current.line;
        if (!Expect("{")) return false;
        while (!IsPunct("}")) {
            if (current.token != Token::Identifier) return Fail("expected a state name");
            std::string state = current.text;
            if (!Advance()) return false;
            // -1 means that no index was written. PassState() decides whether the state needs one
            // or refuses it.
            int index = -1;
            if (IsPunct("[")) {
                if (!Advance()) return false;
                DWORD stage;
                if (!Value(Kind::Number, &stage)) return false;
                // Compared while still unsigned and before the cast to int, so a huge number
                // cannot turn into a negative index that would read as absent.
                if (stage >= MaxStages) return Fail("stage index out of range");
                index = int(stage);
                if (!Expect("]")) return false;
            }
            if (!Expect("=")) return false;
            if (!PassState(p, state, index)) return false;
            if (!Expect(";")) return false;
        }
        // Can be tested only after the whole body, since the two stages may be given in either
        // order. The error is filled in directly because Fail() would report the line of the
        // closing brace.
        if (p->vertexStage >= 0 && p->fragmentStage < 0) {
            error->line = passLine;
            error->message = "a pass with a vertex stage needs a fragment stage";
            return false;
        }
        return Advance();
    }

    // Stores one statement in the list of the pass that fits its state. Repeated states are kept
    // in file order, without merging; for vertex and fragment, the last one given stays.
    bool PassState(EffectPass* p, const std::string& state, int index) {
        if (platform::EqualIgnoringCase(state, "vertex") ||
            platform::EqualIgnoringCase(state, "fragment")) {
            if (index >= 0) return Fail("a stage takes no index");
            bool vertex = platform::EqualIgnoringCase(state, "vertex");
            return StageOf(vertex, vertex ? &p->vertexStage : &p->fragmentStage);
        }
        if (platform::EqualIgnoringCase(state, "texture")) {
            if (index < 0) return Fail("Texture needs a stage index: Texture[0]");
            StageTexture t{DWORD(index), -1};
            if (!TextureParameter(&t.parameter)) return false;
            p->textures.push_back(t);
            return true;
        }
        DWORD v;
        // The three tables have no name in common, so the order of the lookups does not change
        // which state is found.
        if (const StateName* s = FindState(RenderStates, state)) {
            if (index >= 0) return Fail("render state '" + state + "' takes no index");
            if (!Value(s->kind, &v)) return false;
            p->renderStates.push_back({D3DRENDERSTATETYPE(s->state), v});
            return true;
        }
        const StateName* stage = FindState(StageStates, state);
        const StateName* sampler = FindState(SamplerStates, state);
        if (!stage && !sampler) return Fail("unknown state '" + state + "'");
        if (index < 0) return Fail("'" + state + "' needs a stage index");
        // Just one of the two pointers is set here, and its kind tells how the value is read. The
        // same pointer then decides which list the value goes to.
        if (!Value((stage ? stage : sampler)->kind, &v)) return false;
        if (stage)
            p->stageStates.push_back({DWORD(index), D3DTEXTURESTAGESTATETYPE(stage->state), v});
        else
            p->samplerStates.push_back({DWORD(index), D3DSAMPLERSTATETYPE(sampler->state), v});
        return true;
    }

    Lexer lexer;
    Lexeme current;
    EffectDesc* desc;
    ParseError* error;
};

}  // namespace

// Parameter() uses this as the limit on default values, so no type may return more than the 16
// floats that EffectParameter::defaults holds.
unsigned FloatCount(ParameterType type) {
    switch (type) {
        case ParameterType::Float:
            return 1;
        case ParameterType::Float2:
            return 2;
        case ParameterType::Float3:
            return 3;
        case ParameterType::Float4:
            return 4;
        case ParameterType::Float4x4:
            return 16;
        case ParameterType::Texture:
            return 0;
    }
    // Reached for a value that is none of the enumerators, which a cast could produce.
    return 0;
}

// Linear and case-sensitive. During parsing it sees the parameters read so far, which is why a
// texture has to be declared before it is used.
int EffectDesc::FindParameter(std::string_view name) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return int(i);
    return -1;
}

// Clears both outputs first, so nothing from an earlier call remains. On failure the caller gets a
// description that is empty apart from its file name, not a half-filled one.
bool ParseEffect(std::string_view text, EffectDesc* out, ParseError* error) {
    *out = EffectDesc{};
    *error = ParseError{};
    Parser parser(text, out, error);
    if (parser.Run()) return true;
    // Saved before the reset below would wipe it. It is empty if the error came before the version
    // was accepted.
    std::string fileName = std::move(out->fileName);
    *out = EffectDesc{};
    out->fileName = std::move(fileName);
    return false;
}

}  // namespace platform::d3dx9
