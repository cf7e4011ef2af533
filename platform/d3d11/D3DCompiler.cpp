/*
 * Turns HLSL text into SPIR-V by driving the shaderc C library behind a D3DCompile signature. A
 * call maps the target profile to a shaderc stage, builds options from the flags and macros,
 * compiles, and copies the result into a Blob. Text for the caller, whether a refusal, warnings or
 * compile errors, goes through PutText into the error blob. The shaderc handles live within one
 * call, and nothing is kept between calls.
 */
#include "d3d11/D3DCompiler.h"

#include <shaderc/shaderc.h>

#include <cstring>
#include <string>
#include <vector>

namespace platform::d3d11 {
namespace {

// Copies its bytes on construction, so a blob stays readable after the shaderc result it was
// filled from is released.
class Blob final : public ID3DBlob {
public:
    Blob(const void* data, size_t size) : m_bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}
    void* GetBufferPointer() override { return m_bytes.data(); }
    SIZE_T GetBufferSize() override { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
};

void PutText(ID3DBlob** blob, const std::string& text) {
    // The terminating NUL is part of the blob: a 3-character message gives 4 bytes. Without an
    // error pointer nothing is allocated.
    if (blob != nullptr) *blob = new Blob(text.c_str(), text.size() + 1);
}

bool StageOf(const char* target, shaderc_shader_kind* kind) {
    // A profile needs at least six characters. In "vs_4_0" the stage is "vs", target[2] is '_' and
    // target[3] is the major version '4'; what follows is not examined.
    if (target == nullptr || std::strlen(target) < 6 || target[2] != '_') return false;
    const std::string stage(target, 2);
    const char major = target[3];
    if (major != '4' && major != '5') return false;
    if (stage == "vs") *kind = shaderc_vertex_shader;
    else if (stage == "ps") *kind = shaderc_fragment_shader;
    else if (stage == "gs") *kind = shaderc_geometry_shader;
    else if (stage == "cs") *kind = shaderc_compute_shader;
    else return false;
    return true;
}

}  // namespace

HRESULT D3DCompile(const void* source, SIZE_T sourceSize, const char* sourceName, const D3D_SHADER_MACRO* defines,
                   ID3DInclude*, const char* entryPoint, const char* target, UINT flags1, UINT, ID3DBlob** code,
                   ID3DBlob** errors) {
    // Cleared before any check, so after every failing return *code is null.
    if (code) *code = nullptr;
    if (errors) *errors = nullptr;
    shaderc_shader_kind kind;
    // StageOf comes last and writes kind only when it returns true, so kind is never read unset.
    if (source == nullptr || entryPoint == nullptr || code == nullptr || !StageOf(target, &kind)) {
        PutText(errors, std::string("unknown target profile or missing source: ") + (target ? target : "(null)"));
        return E_INVALIDARG;
    }
    shaderc_compiler_t compiler = shaderc_compiler_initialize();
    shaderc_compile_options_t options = shaderc_compile_options_initialize();
    if (compiler == nullptr || options == nullptr) {
        shaderc_compile_options_release(options);
        shaderc_compiler_release(compiler);
        return E_OUTOFMEMORY;
    }
    shaderc_compile_options_set_source_language(options, shaderc_source_language_hlsl);
    shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_0);
    // Registers become bindings: b at 0+, t at 1000+, s at 2000+, u at 3000+,
    // which the device maps onto GL's binding points. Constant buffers keep
    // Direct3D's packing, and every stage input carries its semantic.
    shaderc_compile_options_set_hlsl_io_mapping(options, true);
    shaderc_compile_options_set_auto_bind_uniforms(options, true);
    shaderc_compile_options_set_hlsl_offsets(options, true);
    shaderc_compile_options_set_hlsl_functionality1(options, true);
    shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_buffer, 0);
    shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_texture, 1000);
    // Shares base 1000 with textures because both take t registers: t3 becomes binding 1003 either
    // way.
    shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_storage_buffer, 1000);
    shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_sampler, 2000);
    shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_unordered_access_view, 3000);
    shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_image, 3000);
    shaderc_compile_options_set_optimization_level(
        options, (flags1 & (D3DCOMPILE_SKIP_OPTIMIZATION | D3DCOMPILE_DEBUG)) ? shaderc_optimization_level_zero
                                                                             : shaderc_optimization_level_performance);
    if (flags1 & D3DCOMPILE_WARNINGS_ARE_ERRORS) shaderc_compile_options_set_warnings_as_errors(options);
    for (const D3D_SHADER_MACRO* d = defines; d != nullptr && d->Name != nullptr; ++d) {
        // A null Definition is replaced here because strlen needs a real string.
        const char* value = d->Definition ? d->Definition : "";
        shaderc_compile_options_add_macro_definition(options, d->Name, std::strlen(d->Name), value, std::strlen(value));
    }
    // Takes exactly sourceSize bytes, so the source needs no terminating NUL.
    const std::string text(static_cast<const char*>(source), sourceSize);
    shaderc_compilation_result_t result = shaderc_compile_into_spv(
        compiler, text.c_str(), text.size(), kind, sourceName ? sourceName : "source.hlsl", entryPoint, options);
    HRESULT hr = S_OK;
    if (shaderc_result_get_compilation_status(result) == shaderc_compilation_status_success) {
        *code = new Blob(shaderc_result_get_bytes(result), shaderc_result_get_length(result));
        // A successful compile can also fill *errors, so callers must judge by the HRESULT and not
        // by the error blob.
        const char* warnings = shaderc_result_get_error_message(result);
        if (warnings != nullptr && *warnings != '\0') PutText(errors, warnings);
    } else {
        PutText(errors, shaderc_result_get_error_message(result));
        hr = E_FAIL;
    }
    // Released only now: the bytes and messages belong to the result, and the blobs above have
    // copied them.
    shaderc_result_release(result);
    shaderc_compile_options_release(options);
    shaderc_compiler_release(compiler);
    return hr;
}

}  // namespace platform::d3d11
