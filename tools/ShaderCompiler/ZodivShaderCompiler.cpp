/*
 * Turns HLSL text into bytecode through D3DCompile, packs a profile name into a number, and prints
 * bytecode as C++ source. The functions share no state: a caller passes the bytes from
 * CompileShader on to EmbeddedSource itself. The compiler's blobs are released here whether the
 * compile succeeds or fails, and *code changes only on success.
 */
#include "ZodivShaderCompiler.h"

#include <cstring>

#include "d3d11/D3DCompiler.h"

namespace zodivtools {

using namespace platform::d3d11;

bool CompileShader(const std::string& source, const char* sourceName, const char* entry, const char* profile,
                   std::vector<uint8_t>* code, std::string* errors) {
    ID3DBlob* blob = nullptr;
    ID3DBlob* messages = nullptr;
    const HRESULT result = D3DCompile(source.data(), source.size(), sourceName, nullptr, nullptr, entry, profile,
                                      D3DCOMPILE_ENABLE_STRICTNESS, 0, &blob, &messages);
    // Messages can accompany a successful compile as warnings, so they are copied before the
    // result is looked at.
    if (messages != nullptr) {
        if (errors) {
            errors->assign(static_cast<const char*>(messages->GetBufferPointer()), messages->GetBufferSize());
        }
        messages->Release();
    }
    if (result != S_OK || blob == nullptr) {
        if (blob) blob->Release();
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(blob->GetBufferPointer());
    code->assign(bytes, bytes + blob->GetBufferSize());
    blob->Release();
    return true;
}

uint32_t ProfileCode(const char* profile) {
    if (profile == nullptr || std::strlen(profile) != 6 || profile[2] != '_' || profile[4] != '_') return 0;
    // The casts to uint8_t keep a character above 127 from sign-extending over the bytes beside
    // it.
    return uint32_t(uint8_t(profile[0])) << 24 | uint32_t(uint8_t(profile[1])) << 16 |
           uint32_t(uint8_t(profile[3])) << 8 | uint32_t(uint8_t(profile[5]));
}

std::string EmbeddedSource(const std::vector<uint8_t>& code, const std::string& nameSpace, const std::string& symbol) {
    std::string text = "// Written by hlslc from the project's HLSL; not edited by hand.\n#include <cstdint>\n\n";
    if (!nameSpace.empty()) text += "namespace " + nameSpace + " {\n\n";
    // A const at namespace scope has internal linkage in C++; the extern declarations ahead of the
    // definitions let other sources link to them.
    text += "extern const uint8_t " + symbol + "[];\nextern const uint32_t " + symbol + "Size;\n";
    text += "alignas(4) const uint8_t " + symbol + "[] = {";
    for (size_t i = 0; i < code.size(); ++i) {
        text += i % 16 == 0 ? "\n    " : " ";
        text += std::to_string(unsigned(code[i])) + ",";
    }
    text += "\n};\nconst uint32_t " + symbol + "Size = " + std::to_string(code.size()) + ";\n";
    if (!nameSpace.empty()) text += "\n}  // namespace " + nameSpace + "\n";
    return text;
}

}  // namespace zodivtools
