// Shaders: SPIR-V (compiled from HLSL) turned into GLSL 4.50 by SPIRV-Cross
// and linked as separable GL programs, with Direct3D's registers mapped onto
// GL binding points per stage; input layouts matched against the vertex
// shader's input signature.
#include <spirv-tools/libspirv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "d3d11/D3D11Objects.h"

namespace platform::d3d11 {
namespace {

// The compiler puts b registers at bindings 0+, t at 1000+, s at 2000+ and
// u at 3000+ (see D3DCompiler.cpp).
constexpr GLuint kTextureRegisters = 1000, kSamplerRegisters = 2000, kUavRegisters = 3000;
// GL binding points per stage: vertex, pixel, geometry, compute.
constexpr GLuint kUniformBase[STAGE_COUNT] = {0, 14, 28, 0};
// A draw can have vertex, pixel and geometry programs bound at once, so their texture units start
// 32 apart. Compute restarts at 0 because a dispatch does not run beside those stages.
constexpr GLuint kTextureUnitBase[STAGE_COUNT] = {0, 32, 64, 0};
// Buffers take storage bindings upward from the stage's base in list order, not by register
// number, so a base here does not tell which slot a binding stands for.
constexpr GLuint kStorageBase[STAGE_COUNT] = {0, 16, 32, 0};
// Here the slot is added to the base. With eight UAV slots that gives pixel 0-7, vertex 16-23,
// geometry 24-31, and compute 0-7 again.
constexpr GLuint kImageBase[STAGE_COUNT] = {16, 0, 24, 0};
// The decoration whose string carries a variable's HLSL semantic. Both input matching and varying
// locations depend on it through Translator::semantic.
constexpr SpvDecoration kUserSemantic = static_cast<SpvDecoration>(5635);

// Semantics are compared in upper case, so shader and layout may spell them differently. A null
// pointer gives an empty string. The cast to unsigned char matters because toupper is undefined
// for negative char values.
std::string Upper(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "TEXCOORD3" -> ("TEXCOORD", 3). False for an index that does not fit a UINT.
bool SplitSemantic(const std::string& full, std::string* name, UINT* index) {
    // Walks back over trailing digits: for "TEXCOORD12" end goes from 10 to 8, giving the name
    // "TEXCOORD" and the index 12. Digits inside a name, followed by a letter, stay in the name.
    size_t end = full.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(full[end - 1]))) --end;
    *name = full.substr(0, end);
    *index = 0;
    // No digits means index 0, so "POSITION" and "POSITION0" split to the same pair.
    if (end == full.size()) return true;
    const char* last = full.data() + full.size();
    // An index such as 4294967296 makes from_chars report out of range, which fails the split
    // instead of wrapping to 0.
    const std::from_chars_result read = std::from_chars(full.data() + end, last, *index);
    return read.ec == std::errc() && read.ptr == last;
}

// Stages pass values by semantic, whatever order each declares them in:
// every semantic gets one location for the whole process.
GLuint VaryingLocation(const std::string& semantic, GLuint fallback) {
    // Shaders may be created on several threads, and the table has to be one for them all: a
    // vertex and a pixel program are linked separately and meet only through these numbers.
    static std::mutex lock;
    static std::map<std::string, GLuint> locations;
    std::lock_guard<std::mutex> guard(lock);
    auto it = locations.find(semantic);
    if (it != locations.end()) return it->second;
    // The count of entries is the next free location: the first semantic gets 0, the second 1.
    // Entries must never be erased, or a location already compiled into a program would be given
    // out again.
    const GLuint next = static_cast<GLuint>(locations.size());
    // Locations 0 to 31 are handed out. Past that the caller's own location comes back and nothing
    // is recorded.
    if (next >= 32) return fallback;
    locations.emplace(semantic, next);
    return next;
}

// SPIRV-Cross trusts its input: only code the validator accepts, for the
// environment the compiler targets, reaches it. Constant buffers keep
// Direct3D's packing, which relaxed block layout admits.
class SpirvValidator {
public:
    // Either handle may come back null when creation fails; validate() checks both before using
    // them.
    SpirvValidator() : m_context(spvContextCreate(SPV_ENV_VULKAN_1_0)), m_options(spvValidatorOptionsCreate()) {
        spvValidatorOptionsSetRelaxBlockLayout(m_options, true);
    }
    ~SpirvValidator() {
        spvValidatorOptionsDestroy(m_options);
        spvContextDestroy(m_context);
    }
    // The object owns two raw handles, so a copy would destroy them twice.
    SpirvValidator(const SpirvValidator&) = delete;
    SpirvValidator& operator=(const SpirvValidator&) = delete;

    // The count is in 32-bit words, not bytes. The reason for a refusal goes to stderr, and the
    // caller learns just the result.
    bool validate(const uint32_t* words, size_t count) const {
        if (m_context == nullptr || m_options == nullptr) return false;
        spv_const_binary_t binary{words, count};
        spv_diagnostic diagnostic = nullptr;
        const spv_result_t result = spvValidateWithOptions(m_context, m_options, &binary, &diagnostic);
        if (result != SPV_SUCCESS) {
            std::fprintf(stderr, "d3d11: shader does not validate: %s\n",
                         diagnostic && diagnostic->error ? diagnostic->error : "(no reason given)");
        }
        // Reached on success and failure alike. It has to follow the print, since the error text
        // belongs to the diagnostic.
        spvDiagnosticDestroy(diagnostic);
        return result == SPV_SUCCESS;
    }

private:
    spv_context m_context;
    spv_validator_options m_options;
};

// The gate for bytecode from callers: cheap checks on pointer, size and magic number first, then
// full validation. It runs again inside Translator::parse, so a shader created through
// CreateShader is validated twice.
bool IsSpirv(const void* bytecode, SIZE_T length) {
    // A SPIR-V module starts with a header of five words, hence 20 bytes, and consists of whole
    // words.
    if (bytecode == nullptr || length < 20 || length % 4 != 0) return false;
    uint32_t magic;
    // Copied out because the caller's buffer need not be aligned for a 32-bit read.
    std::memcpy(&magic, bytecode, 4);
    // Compared in host byte order, so a module stored with the opposite byte order is refused
    // here.
    if (magic != 0x07230203u) return false;
    // One validator serves all calls. It is built when the first module reaches this line, and C++
    // makes that initialisation thread-safe.
    static const SpirvValidator s_validator;
    // The words as the validator reads them, aligned whatever the caller's buffer is.
    std::vector<uint32_t> words(length / 4);
    std::memcpy(words.data(), bytecode, length);
    return s_validator.validate(words.data(), words.size());
}

// Owns a SPIRV-Cross context for the handling of one module. The compiler, the resource lists and
// the generated GLSL text live inside that context and die with it. Pass it by reference: a copy
// would destroy the same context twice.
struct Translator {
    spvc_context context = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_resources resources = nullptr;

    ~Translator() {
        if (context) spvc_context_destroy(context);
    }
    // Each step runs only if the one before succeeded. After a failure the compiler and resources
    // must not be used; the destructor still frees a context that was created.
    bool parse(const void* bytecode, SIZE_T length) {
        if (!IsSpirv(bytecode, length) || spvc_context_create(&context) != SPVC_SUCCESS) return false;
        std::vector<SpvId> words(length / 4);
        std::memcpy(words.data(), bytecode, length);
        spvc_parsed_ir ir = nullptr;
        // The compiler takes ownership of the parsed form, so ir needs no release of its own.
        return spvc_context_parse_spirv(context, words.data(), words.size(), &ir) == SPVC_SUCCESS &&
               spvc_context_create_compiler(context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                            &compiler) == SPVC_SUCCESS &&
               spvc_compiler_create_shader_resources(compiler, &resources) == SPVC_SUCCESS;
    }
    // Returns a copy of the library's array. Items and count start at null and zero, so a call
    // that sets neither gives an empty list.
    std::vector<spvc_reflected_resource> list(spvc_resource_type type) const {
        const spvc_reflected_resource* items = nullptr;
        size_t count = 0;
        spvc_resources_get_resource_list_for_type(resources, type, &items, &count);
        return std::vector<spvc_reflected_resource>(items, items + count);
    }
    unsigned decoration(spvc_variable_id id, SpvDecoration d) const { return spvc_compiler_get_decoration(compiler, id, d); }
    // Empty for a variable without a semantic string, which MapVaryings relies on to leave it
    // alone.
    std::string semantic(spvc_variable_id id) const {
        return Upper(spvc_compiler_get_decoration_string(compiler, id, kUserSemantic));
    }
};

// False for an input whose semantic cannot be matched to a layout's element.
bool ReadInputs(const Translator& t, std::vector<ShaderInput>* inputs, uint32_t* signature) {
    // A 32-bit FNV-1a hash over the inputs in list order. It becomes the key under which
    // InputLayoutImpl caches vertex arrays.
    uint32_t hash = 2166136261u;
    for (const spvc_reflected_resource& r : t.list(SPVC_RESOURCE_TYPE_STAGE_INPUT)) {
        ShaderInput input;
        // Leaves before the signature is written and may leave earlier inputs in the vector, so
        // callers must discard both on failure.
        if (!SplitSemantic(t.semantic(r.id), &input.semantic, &input.index)) return false;
        // The shader's own location is right here because MapVaryings does not renumber vertex
        // inputs; vertexArray() sets up attributes at this number.
        input.location = t.decoration(r.id, SpvDecorationLocation);
        spvc_type type = spvc_compiler_get_type_handle(t.compiler, r.base_type_id);
        const spvc_basetype base = spvc_type_get_basetype(type);
        input.integer = base == SPVC_BASETYPE_INT32 || base == SPVC_BASETYPE_UINT32;
        // An input TEXCOORD1 at location 2 adds the text "TEXCOORD1@2". Shaders that agree on
        // semantics, locations and order therefore get the same signature and can share a vertex
        // array.
        for (char c : input.semantic + std::to_string(input.index) + "@" + std::to_string(input.location)) {
            hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
        }
        inputs->push_back(input);
    }
    *signature = hash;
    return true;
}

// Indexed by ShaderStage, as are kGlStages and the binding bases, so all of them must keep the
// order of that enumeration. The comparison with this table refuses, say, pixel bytecode passed to
// CreateVertexShader.
const SpvExecutionModel kModels[STAGE_COUNT] = {SpvExecutionModelVertex, SpvExecutionModelFragment,
                                                SpvExecutionModelGeometry, SpvExecutionModelGLCompute};
const GLenum kGlStages[STAGE_COUNT] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_GEOMETRY_SHADER, GL_COMPUTE_SHADER};

// The slot a register of a space stands for; false when the code names a
// register outside the space's slots (the context's slot arrays end there).
bool SlotOf(GLuint reg, GLuint space, UINT count, uint8_t* slot) {
    // The first test has to come first, since the unsigned subtraction would wrap for a smaller
    // register. With space 3000 and count 8, register 3005 gives slot 5 and 3008 is refused. The
    // largest count passed is 128, so slots fit a byte and 0xFF stays free to mean no sampler.
    if (reg < space || reg - space >= count) return false;
    *slot = static_cast<uint8_t>(reg - space);
    return true;
}

// Gives every resource of the program its GL binding point and records the
// register it stands for. False for a constant buffer larger than Direct3D's
// 4096 registers, or a resource on a register past its space's slots.
bool MapResources(Translator& t, ShaderStage stage, std::vector<ShaderBinding>* bindings) {
    spvc_compiler c = t.compiler;
    for (const spvc_reflected_resource& r : t.list(SPVC_RESOURCE_TYPE_UNIFORM_BUFFER)) {
        size_t bytes = 0;
        // The limit is 4096 registers of 16 bytes, 65536 bytes in all. A size the library cannot
        // work out also fails the shader.
        if (spvc_compiler_get_declared_struct_size(c, spvc_compiler_get_type_handle(c, r.base_type_id), &bytes) !=
                SPVC_SUCCESS ||
            bytes > D3D11_REQ_CONSTANT_BUFFER_ELEMENT_COUNT * 16) {
            return false;
        }
        const GLuint slot = t.decoration(r.id, SpvDecorationBinding);
        if (slot >= D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT) continue;
        // Flattened into an array of registers: Direct3D's packing whatever
        // GL's block layouts would say. The array takes the block type's name.
        spvc_compiler_set_name(c, r.base_type_id, ("zcb" + std::to_string(slot)).c_str());
        // For b3 this makes the GLSL declare "uniform vec4 zcb3[...]", the text FinishGlsl
        // searches for. The name prefix must stay the same in both places.
        spvc_compiler_flatten_buffer_block(c, r.id);
        // With 14 slots per stage, pixel register b3 lands on binding 14 + 3 = 17. 0xFF fills the
        // sampler field, which has no meaning for a buffer.
        bindings->push_back({ShaderBinding::UNIFORM, false, static_cast<uint8_t>(slot), 0xFF, kUniformBase[stage] + slot});
    }
    // The hidden counter of an append, consume or counted buffer is itself a storage buffer in the
    // list. Counters are collected first so that the next loop can skip them and number each right
    // after its owner, wherever it stands in the list.
    std::vector<spvc_variable_id> counters;
    const auto storage = t.list(SPVC_RESOURCE_TYPE_STORAGE_BUFFER);
    for (const spvc_reflected_resource& r : storage) {
        spvc_variable_id counter = 0;
        if (spvc_compiler_buffer_get_hlsl_counter_buffer(c, r.id, &counter) && counter != 0) counters.push_back(counter);
    }
    // Bindings are packed: two pixel buffers, the first with a counter, get 16, 17 for the
    // counter, and 18.
    GLuint nextStorage = kStorageBase[stage];
    for (const spvc_reflected_resource& r : storage) {
        if (std::find(counters.begin(), counters.end(), r.id) != counters.end()) continue;
        const GLuint reg = t.decoration(r.id, SpvDecorationBinding);
        // Read-only buffers sit on t registers and writable ones on u registers, so the register
        // number alone tells them apart.
        const bool uav = reg >= kUavRegisters;
        uint8_t slot = 0;
        if (!(uav ? SlotOf(reg, kUavRegisters, D3D11_PS_CS_UAV_REGISTER_COUNT, &slot)
                  : SlotOf(reg, kTextureRegisters, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT, &slot))) {
            return false;
        }
        // Overwrites the register number read into reg above, so the slot must be worked out
        // before this.
        spvc_compiler_set_decoration(c, r.id, SpvDecorationBinding, nextStorage);
        bindings->push_back({ShaderBinding::STORAGE, uav, slot, 0xFF, nextStorage++});
        spvc_variable_id counter = 0;
        // The counter is recorded under its owner's UAV slot, which lets whoever binds that view
        // find both bindings.
        if (spvc_compiler_buffer_get_hlsl_counter_buffer(c, r.id, &counter) && counter != 0) {
            spvc_compiler_set_decoration(c, counter, SpvDecorationBinding, nextStorage);
            bindings->push_back({ShaderBinding::COUNTER, true, slot, 0xFF, nextStorage++});
        }
    }
    for (const spvc_reflected_resource& r : t.list(SPVC_RESOURCE_TYPE_STORAGE_IMAGE)) {
        uint8_t slot = 0;
        if (!SlotOf(t.decoration(r.id, SpvDecorationBinding), kUavRegisters, D3D11_PS_CS_UAV_REGISTER_COUNT, &slot))
            return false;
        // Images keep their slot distance from the base: u3 of a vertex shader becomes image unit
        // 16 + 3 = 19.
        spvc_compiler_set_decoration(c, r.id, SpvDecorationBinding, kImageBase[stage] + slot);
        bindings->push_back({ShaderBinding::IMAGE, true, slot, 0xFF, kImageBase[stage] + slot});
    }
    spvc_variable_id dummy = 0;
    // A texture read without a sampler still needs one to form a GLSL sampler variable. This has
    // to run before the pairs are built; dummy stays 0 if no such read exists.
    spvc_compiler_build_dummy_sampler_for_combined_images(c, &dummy);
    // GL's GLSL has no separate textures and samplers, so each pair the code uses becomes one
    // combined variable.
    spvc_compiler_build_combined_image_samplers(c);
    const spvc_combined_image_sampler* combined = nullptr;
    size_t count = 0;
    spvc_compiler_get_combined_image_samplers(c, &combined, &count);
    for (size_t i = 0; i < count; ++i) {
        // Units follow the pairs, not the texture slots: a pixel shader reading t0 through both s0
        // and s1 uses units 32 and 33, each recorded with texture slot 0.
        const GLuint unit = kTextureUnitBase[stage] + static_cast<GLuint>(i);
        // The sampler stays 0xFF when the pair uses the dummy, which marks a texture read without
        // a sampler.
        uint8_t texture = 0, sampler = 0xFF;
        if (!SlotOf(t.decoration(combined[i].image_id, SpvDecorationBinding), kTextureRegisters,
                    D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT, &texture) ||
            (combined[i].sampler_id != dummy &&
             !SlotOf(t.decoration(combined[i].sampler_id, SpvDecorationBinding), kSamplerRegisters,
                     D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT, &sampler))) {
            return false;
        }
        spvc_compiler_set_decoration(c, combined[i].combined_id, SpvDecorationBinding, unit);
        bindings->push_back({ShaderBinding::TEXTURE, false, texture, sampler, unit});
    }
    return true;
}

// Must run before the GLSL is generated, as it edits the decorations the compiler prints.
void MapVaryings(Translator& t, ShaderStage stage) {
    auto remap = [&](spvc_resource_type type) {
        for (const spvc_reflected_resource& r : t.list(type)) {
            const std::string semantic = t.semantic(r.id);
            // The rfind call is a prefix test. Names starting with SV_ and variables without a
            // semantic keep the location the module gave them.
            if (semantic.empty() || semantic.rfind("SV_", 0) == 0) continue;
            const GLuint location = t.decoration(r.id, SpvDecorationLocation);
            spvc_compiler_set_decoration(t.compiler, r.id, SpvDecorationLocation, VaryingLocation(semantic, location));
        }
    };
    // Vertex inputs keep their locations for the input layout, and pixel outputs keep theirs
    // because they number the render targets. A geometry shader has both sides remapped.
    if (stage != STAGE_VERTEX) remap(SPVC_RESOURCE_TYPE_STAGE_INPUT);
    if (stage != STAGE_PIXEL) remap(SPVC_RESOURCE_TYPE_STAGE_OUTPUT);
}

// The flattened constant buffers become uniform blocks of registers at
// their binding points (false when one is missing: left a plain uniform, it
// would read zeros); write-only images lose the format their template type
// gave them, so that any view format can be bound.
bool FinishGlsl(std::string& out, const std::vector<ShaderBinding>& bindings) {
    // For pixel register b2, "uniform vec4 zcb2[12];" becomes "layout(binding = 16, std140)
    // uniform zcb2_block { vec4 zcb2[12]; };". The block has no instance name, so the shader body
    // can go on reading zcb2[...] unchanged.
    for (const ShaderBinding& b : bindings) {
        if (b.kind != ShaderBinding::UNIFORM) continue;
        const std::string name = "zcb" + std::to_string(b.slot);
        // The opening bracket is part of the search text so that zcb1 does not match zcb12.
        const std::string declaration = "uniform vec4 " + name + "[";
        const size_t at = out.find(declaration);
        const size_t end = at == std::string::npos ? at : out.find("];", at);
        if (end == std::string::npos) return false;
        const std::string count = out.substr(at + declaration.size(), end - at - declaration.size());
        out.replace(at, end + 2 - at,
                    "layout(binding = " + std::to_string(b.binding) + ", std140) uniform " + name + "_block { vec4 " +
                        name + "[" + count + "]; };");
    }
    for (size_t at = out.find(") uniform writeonly "); at != std::string::npos;
         at = out.find(") uniform writeonly ", at + 1)) {
        // Finds the layout that the matched parenthesis closes. "layout(binding = 0, rgba8)
        // uniform writeonly" is cut from its comma and becomes "layout(binding = 0) uniform
        // writeonly".
        const size_t open = out.rfind("layout(", at);
        const size_t comma = out.find(',', open);
        // A comma past the parenthesis belongs to later code, so a layout with no format is left
        // as it is.
        if (open != std::string::npos && comma != std::string::npos && comma < at) {
            out.erase(comma, at - comma);
            // The parenthesis has moved left to where the comma was; the search goes on from the
            // character after it.
            at = comma;
        }
    }
    return true;
}

}  // namespace

// Needs no GL context. It computes the same signature that BuildShaderProgram stores for the same
// bytecode. Anything but a valid vertex shader gives E_INVALIDARG.
HRESULT ReadShaderInputs(const void* bytecode, SIZE_T length, std::vector<ShaderInput>* inputs, uint32_t* signature) {
    Translator t;
    if (!t.parse(bytecode, length) || spvc_compiler_get_execution_model(t.compiler) != SpvExecutionModelVertex) {
        return E_INVALIDARG;
    }
    return ReadInputs(t, inputs, signature) ? S_OK : E_INVALIDARG;
}

// The caller must hold the GL context. Resources and varyings are renumbered on the compiler
// first, then GLSL is generated, patched as text and linked. A failure can leave the binding and
// input lists partly filled, so the program must then be thrown away.
HRESULT BuildShaderProgram(DeviceImpl*, ShaderStage stage, const void* bytecode, SIZE_T length, ShaderProgram* program) {
    Translator t;
    if (!t.parse(bytecode, length) || spvc_compiler_get_execution_model(t.compiler) != kModels[stage]) {
        return E_INVALIDARG;
    }
    if (stage == STAGE_VERTEX && !ReadInputs(t, &program->inputs, &program->signature)) return E_INVALIDARG;
    if (!MapResources(t, stage, &program->bindings)) return E_INVALIDARG;
    MapVaryings(t, stage);
    spvc_compiler_options options = nullptr;
    spvc_compiler_create_compiler_options(t.compiler, &options);
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    // Stages are linked one by one, so the GLSL has to declare the interfaces that separable
    // programs need.
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SEPARATE_SHADER_OBJECTS, SPVC_TRUE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
    // SV_InstanceID counts from the draw's first instance, as gl_InstanceID does.
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SUPPORT_NONZERO_BASE_INSTANCE, SPVC_FALSE);
    // The options take effect on being installed, so this must stay between the last setting and
    // the compile call.
    spvc_compiler_install_compiler_options(t.compiler, options);
    const char* glsl = nullptr;
    if (spvc_compiler_compile(t.compiler, &glsl) != SPVC_SUCCESS) {
        std::fprintf(stderr, "d3d11: shader does not translate: %s\n", spvc_context_get_last_error_string(t.context));
        return E_INVALIDARG;
    }
    // The generated text belongs to the context; FinishGlsl edits this copy.
    std::string source = glsl;
    if (!FinishGlsl(source, program->bindings)) {
        std::fprintf(stderr, "d3d11: a constant buffer was not flattened:\n%s\n", glsl);
        return E_INVALIDARG;
    }
    const char* text = source.c_str();
    // Compiles and links a separable program in one call, so a compile error also shows up as a
    // failed link, with its text in the program's log.
    program->program = gl::CreateShaderProgramv(kGlStages[stage], 1, &text);
    GLint linked = GL_FALSE;
    gl::GetProgramiv(program->program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[2048] = {};
        gl::GetProgramInfoLog(program->program, sizeof(log), nullptr, log);
        std::fprintf(stderr, "d3d11: shader does not link: %s\n%s\n", log, text);
        gl::DeleteProgram(program->program);
        // Zero keeps the shader object's destructor from deleting the name a second time; GL
        // ignores a delete of program 0.
        program->program = 0;
        return E_INVALIDARG;
    }
    return S_OK;
}

// Runs for half-built shaders too: when no program was linked the name is 0 and the delete does
// nothing.
template <typename Interface, ShaderStage Stage>
ShaderImpl<Interface, Stage>::~ShaderImpl() {
    gl::Hold hold(this->m_device->gl());
    gl::DeleteProgram(m_program.program);
}

namespace {

// Shared path of the four Create methods. The bytecode is checked before anything is allocated,
// and the caller receives a pointer only after the program has linked.
template <typename Shader, typename Interface>
HRESULT CreateShader(DeviceImpl* device, const char* method, ShaderStage stage, const void* bytecode, SIZE_T length,
                     Interface** shader) {
    // Cleared first so that each error return leaves the caller with null.
    if (shader) *shader = nullptr;
    if (!IsSpirv(bytecode, length)) return E_INVALIDARG;
    if (TakeCallFailure(method)) return E_OUTOFMEMORY;
    // Held until the function returns, including the Release below. If that destroys the shader,
    // its destructor takes a second Hold inside this one, so holds must nest.
    gl::Hold hold(device->gl());
    auto* s = new Shader(device);
    HRESULT result = BuildShaderProgram(device, stage, bytecode, length, &s->m_program);
    // With no place to return the shader, the call is a pure check: the program is still built in
    // full, then dropped, and success is reported as S_FALSE.
    if (FAILED(result) || shader == nullptr) {
        s->Release();
        return FAILED(result) ? result : S_FALSE;
    }
    *shader = s;
    return S_OK;
}

}  // namespace

// The class linkage argument is ignored here and in the other three methods.
HRESULT DeviceImpl::CreateVertexShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage*,
                                       ID3D11VertexShader** shader) {
    return CreateShader<VertexShaderImpl>(this, "CreateVertexShader", STAGE_VERTEX, bytecode, length, shader);
}

HRESULT DeviceImpl::CreatePixelShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage*,
                                      ID3D11PixelShader** shader) {
    return CreateShader<PixelShaderImpl>(this, "CreatePixelShader", STAGE_PIXEL, bytecode, length, shader);
}

HRESULT DeviceImpl::CreateGeometryShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage*,
                                         ID3D11GeometryShader** shader) {
    return CreateShader<GeometryShaderImpl>(this, "CreateGeometryShader", STAGE_GEOMETRY, bytecode, length, shader);
}

HRESULT DeviceImpl::CreateComputeShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage*,
                                        ID3D11ComputeShader** shader) {
    return CreateShader<ComputeShaderImpl>(this, "CreateComputeShader", STAGE_COMPUTE, bytecode, length, shader);
}

InputLayoutImpl::InputLayoutImpl(DeviceImpl* device, std::vector<InputElement> elements)
    : Child(device), m_elements(std::move(elements)) {
    // Elements that share a slot set the same bit. CreateInputLayout admits slots below 32 only,
    // which keeps the shift defined.
    for (const InputElement& e : m_elements) m_slotMask |= 1u << e.slot;
}

InputLayoutImpl::~InputLayoutImpl() {
    gl::Hold hold(m_device->gl());
    // The vertex arrays were made on demand, one per shader signature, and this layout owns them.
    for (auto& [signature, vertexArray] : m_vertexArrays) gl::DeleteVertexArrays(1, &vertexArray);
}

// GL numbers vertex-buffer bindings densely: the n-th slot the layout reads
// is binding n.
static GLuint BindingOfSlot(uint32_t slotMask, UINT slot) {
    // Counts the used slots below this one. With slots 0, 1 and 3 in use the mask is 1011 in
    // binary; slot 3 keeps 011 of it, so its binding is 2.
    return static_cast<GLuint>(__builtin_popcount(slotMask & ((1u << slot) - 1)));
}

// Takes no Hold itself, so the caller must have the GL context. The first call for a signature
// builds the vertex array and later calls return the cached one.
GLuint InputLayoutImpl::vertexArray(const ShaderProgram& shader) {
    auto it = m_vertexArrays.find(shader.signature);
    if (it != m_vertexArrays.end()) return it->second;
    GLuint vao = 0;
    gl::CreateVertexArrays(1, &vao);
    // Driven by the shader's inputs, so elements the shader does not read enable nothing. An input
    // without an element leaves its attribute disabled.
    for (const ShaderInput& input : shader.inputs) {
        for (const InputElement& e : m_elements) {
            if (e.semantic != input.semantic || e.index != input.index) continue;
            // Uses the slots of the whole layout, read or not, so a slot has the same binding
            // whichever shader is in use.
            const GLuint binding = BindingOfSlot(m_slotMask, e.slot);
            const FormatInfo& f = *e.format;
            gl::EnableVertexArrayAttrib(vao, input.location);
            // The integer call passes values through unconverted; the other one would turn them
            // into floats.
            if (f.flags & FORMAT_INTEGER) {
                gl::VertexArrayAttribIFormat(vao, input.location, f.components, f.type, e.offset);
            } else {
                // GL takes GL_BGRA in place of a component count to swap red and blue on fetch.
                const GLint size = f.layout == GL_BGRA ? GL_BGRA : f.components;
                gl::VertexArrayAttribFormat(vao, input.location, size, f.type,
                                            (f.flags & FORMAT_NORMALISED) ? GL_TRUE : GL_FALSE, e.offset);
            }
            gl::VertexArrayAttribBinding(vao, input.location, binding);
            // In GL a divisor of 0 means per vertex, so per-instance data with a step rate of 0 is
            // raised to 1.
            gl::VertexArrayBindingDivisor(vao, binding, e.perInstance ? std::max<UINT>(e.stepRate, 1) : 0);
            break;
        }
    }
    m_vertexArrays.emplace(shader.signature, vao);
    return vao;
}

HRESULT DeviceImpl::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* bytecode,
                                      SIZE_T bytecodeLength, ID3D11InputLayout** layout) {
    if (layout) *layout = nullptr;
    // A null array is accepted with a count of 0, which suits a vertex shader that reads no
    // inputs.
    if ((count != 0 && elements == nullptr) || count > D3D11_IA_VERTEX_INPUT_STRUCTURE_ELEMENT_COUNT) return E_INVALIDARG;
    std::vector<InputElement> list;
    // End offset of the latest element in each slot, used to place elements that ask to be
    // appended.
    UINT slotEnd[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
    uint32_t slots = 0;
    for (UINT i = 0; i < count; ++i) {
        const D3D11_INPUT_ELEMENT_DESC& d = elements[i];
        const FormatInfo* f = FindFormat(d.Format);
        // The slot test also guards the slotEnd index and the shift into the slot mask further
        // down.
        if (d.SemanticName == nullptr || f == nullptr || !(f->flags & FORMAT_VERTEX) ||
            d.InputSlot >= D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT ||
            (d.InputSlotClass != D3D11_INPUT_PER_VERTEX_DATA && d.InputSlotClass != D3D11_INPUT_PER_INSTANCE_DATA)) {
            return E_INVALIDARG;
        }
        InputElement e;
        if (!SplitSemantic(Upper(d.SemanticName), &e.semantic, &e.index)) return E_INVALIDARG;
        // Digits in the name and the separate index add up: "TEXCOORD1" with index 2 means
        // TEXCOORD3.
        e.index += d.SemanticIndex;
        e.format = f;
        e.slot = d.InputSlot;
        // If a slot's first element takes 12 bytes from offset 0, an appended second one starts at
        // 12. The marker value has to be replaced before the range check, which it would fail.
        e.offset = d.AlignedByteOffset == D3D11_APPEND_ALIGNED_ELEMENT ? slotEnd[d.InputSlot] : d.AlignedByteOffset;
        // 2047 is the largest relative attribute offset that GL guarantees.
        if (e.offset > 2047) return E_INVALIDARG;
        e.perInstance = d.InputSlotClass == D3D11_INPUT_PER_INSTANCE_DATA;
        e.stepRate = e.perInstance ? d.InstanceDataStepRate : 0;
        slotEnd[d.InputSlot] = e.offset + f->bytes;
        slots |= 1u << d.InputSlot;
        // Compares the split, upper-case form, so "texcoord1" with index 0 and "TEXCOORD" with
        // index 1 count as duplicates. vertexArray() can then stop at its first match.
        for (const InputElement& other : list) {
            if (other.semantic == e.semantic && other.index == e.index) return E_INVALIDARG;
        }
        list.push_back(e);
    }
    // Counts distinct slots, not their numbers: slot 31 alone passes, since BindingOfSlot packs it
    // into binding 0.
    if (__builtin_popcount(slots) > 16) return E_INVALIDARG;  // GL has 16 vertex-buffer bindings
    std::vector<ShaderInput> inputs;
    uint32_t signature = 0;
    if (FAILED(ReadShaderInputs(bytecode, bytecodeLength, &inputs, &signature))) return E_INVALIDARG;
    for (const ShaderInput& input : inputs) {
        bool found = false;
        // Extra elements are allowed; just the shader's inputs need a partner.
        for (const InputElement& e : list) found = found || (e.semantic == input.semantic && e.index == input.index);
        if (!found) return E_INVALIDARG;  // the shader reads an input no element gives
    }
    // A call without an output pointer still goes through all the checks above and then reports
    // S_FALSE.
    if (layout == nullptr) return S_FALSE;
    if (TakeCallFailure("CreateInputLayout")) return E_OUTOFMEMORY;
    *layout = new InputLayoutImpl(this, std::move(list));
    return S_OK;
}

}  // namespace platform::d3d11
