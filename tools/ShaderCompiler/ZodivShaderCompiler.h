#pragma once
// HLSL sources of the project to the bytecode programs store (SPIR-V on this
// platform), through the same compiler call the device's users make.
#include <cstdint>
#include <string>
#include <vector>

namespace zodivtools {

// Compiles entry of source for profile ("vs_5_0", "ps_4_1", ...). False with
// the compiler's messages in *errors when it does not compile.
bool CompileShader(const std::string& source, const char* sourceName, const char* entry, const char* profile,
                   std::vector<uint8_t>* code, std::string* errors);

// The four-character code a program stores for a compiler profile: "vs_5_0"
// becomes 'v' 's' '5' '0' with the first character in the most significant
// byte (0x76733530). 0 for a profile of another shape.
uint32_t ProfileCode(const char* profile);

// C++ source defining `extern const uint8_t symbol[]` and
// `extern const uint32_t symbolSize` in namespace `nameSpace` (may be empty).
std::string EmbeddedSource(const std::vector<uint8_t>& code, const std::string& nameSpace, const std::string& symbol);

}  // namespace zodivtools
