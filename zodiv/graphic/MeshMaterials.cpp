/*
 * Reads and writes named shader parameters on the materials of one mesh instance. The readers go
 * through ReadAll and ReadParameter, which copy straight out of the parameter buffer; the writers
 * go through ForMaterials and SetMaterialParameter. Arrays are indexed by material slot on both
 * sides, so colours or rim powers that were read can be handed back to the matching writer. The
 * writers compute from the caller's values and not from what the material holds, so repeated calls
 * do not add up. No state is kept between calls.
 */
#include "MeshMaterials.h"

#include <cmath>
#include <cstring>

#include "FieldScreenParams.h"
#include "Geometry/ZodivMaterialSet.h"
#include "MaterialParameter.h"
#include "DrawingOptions.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Scene/ZodivCamera.h"

namespace vor::zodiv {

using Zodiv::PRendering::PMaterial;
using Zodiv::PRendering::PMeshInstance;
using Zodiv::PRendering::PShaderParameterDefinition;

namespace {

const Zodiv::PGeometry::PMaterialSet* MaterialsOf(const PMeshInstance* mesh) {
    return mesh != nullptr ? mesh->m_materialSet : nullptr;
}

// Copies the parameter's value (at most `limit` bytes, all of it) out of the
// material's buffer; false when it is missing, larger, or outside the buffer.
bool ReadParameter(const PMaterial* material, const char* name, void* out, uint32_t limit) {
    if (material == nullptr || material->m_parameterBuffer == nullptr) return false;
    const PShaderParameterDefinition* parameter = FindShaderParameter(material->m_effectVariant, name);
    if (parameter == nullptr) return false;
    // The size field carries other bits beside the size, so it has to be masked before it is
    // compared or used as a length.
    const uint32_t size = parameter->m_bufferLoc.m_size & PShaderParameterDefinition::SIZE_MASK;
    const uint32_t offset = parameter->m_bufferLoc.m_offset;
    // The first test protects the caller's variable, the second the end of the buffer. The offset
    // counts from the start of the buffer object itself, so offset 48 with size 16 needs a buffer
    // size of at least 64. A parameter smaller than the limit passes, and the rest of the output
    // keeps what the caller put there.
    if (size > limit || offset + size > material->m_parameterBuffer->m_parameterBufferSize) return false;
    std::memcpy(out, reinterpret_cast<const uint8_t*>(material->m_parameterBuffer) + offset, size);
    return true;
}

// Calls visit(i, material) for every material below the limit (all for -1).
template <class Visit>
void ForMaterials(PMeshInstance* mesh, int32_t limit, Visit visit) {
    const Zodiv::PGeometry::PMaterialSet* materials = MaterialsOf(mesh);
    if (materials == nullptr) return;
    const uint32_t count = materials->getMaterialCount();
    // The index is the slot number and also advances over empty slots, so array entries stay lined
    // up with their materials. Arrays used in a visit need as many entries as the limit or the
    // material count, whichever is smaller; a negative limit asks for one per material.
    for (uint32_t i = 0; i < count && (limit < 0 || int32_t(i) < limit); ++i) {
        if (PMaterial* material = materials->getMaterial(i)) visit(i, material);
    }
}

// The shared frame of the readers. True means that the mesh has materials, not that a value was
// found, so callers should fill their array with defaults first.
template <class Read>
bool ReadAll(const PMeshInstance* mesh, const void* out, int32_t count, Read read) {
    if (mesh == nullptr || out == nullptr || GetMaterialCount(mesh) == 0) return false;
    // The cast is there because the writers share ForMaterials; the read callbacks do not change
    // the mesh.
    ForMaterials(const_cast<PMeshInstance*>(mesh), count, read);
    return true;
}

void WriteFresnelOf(PMaterial* material, const float colour[4]) {
    const float rim[4] = {colour[3], 0.0f, 0.0f, 0.0f};
    // The size is given by hand because an array parameter is a pointer here, which the template
    // overload refuses. The local array rim keeps its type and needs no size.
    SetMaterialParameter(material, "FresnelColor", colour, 16);
    SetMaterialParameter(material, "RimRate", rim);
}

}  // namespace

int32_t GetMaterialCount(const PMeshInstance* mesh) {
    const Zodiv::PGeometry::PMaterialSet* materials = MaterialsOf(mesh);
    // Dropping the top bit keeps the count from turning negative in the signed result.
    return materials != nullptr ? int32_t(materials->getMaterialCount() & 0x7FFFFFFFu) : 0;
}

bool ReadMultiSamplingRate(const PMeshInstance* mesh, int32_t* out, int32_t count) {
    return ReadAll(mesh, out, count, [&](uint32_t i, PMaterial* material) {
        int32_t value = 0;
        if (ReadParameter(material, "MultiSamplingRate", &value, 4)) out[i] = value;
    });
}

bool ReadMaterialColour(const PMeshInstance* mesh, Float4* out, int32_t count) {
    return ReadAll(mesh, out, count, [&](uint32_t i, PMaterial* material) {
        Float4 value = {};
        // The value goes through a zeroed local, so a parameter of three floats gives a fourth
        // component of 0, and a failed read leaves out[i] untouched.
        if (ReadParameter(material, "MaterialColour", value.m_v, 16)) out[i] = value;
    });
}

bool ReadFresnel(const PMeshInstance* mesh, Float4* out, int32_t count) {
    return ReadAll(mesh, out, count, [&](uint32_t i, PMaterial* material) {
        Float4 colour = {};
        Float4 rim = {};
        if (!ReadParameter(material, "FresnelColor", colour.m_v, 16)) return;
        // The counterpart of WriteFresnelOf, which sends the fourth value to "RimRate" again.
        // Without a "RimRate" the colour's own fourth value stays.
        if (ReadParameter(material, "RimRate", rim.m_v, 16)) colour.m_v[3] = rim.m_v[0];
        out[i] = colour;
    });
}

bool ReadRimPower(const PMeshInstance* mesh, float* out, int32_t count) {
    return ReadAll(mesh, out, count, [&](uint32_t i, PMaterial* material) {
        float value = 0.0f;
        if (ReadParameter(material, "RimPower", &value, 4)) out[i] = value;
    });
}

void WriteMaterialColour(PMeshInstance* mesh, const Float4* colours, int32_t count, const float scale[4]) {
    if (colours == nullptr || scale == nullptr) return;
    ForMaterials(mesh, count, [&](uint32_t i, PMaterial* material) {
        float value[4];
        // The base is the caller's stored colour, so calling this each frame with a changing scale
        // does not compound: 0.5 scaled by 0.8 gives 0.4 every time.
        for (int32_t c = 0; c < 4; ++c) value[c] = colours[i].m_v[c] * scale[c];
        SetMaterialParameter(material, "MaterialColour", value);
    });
}

void WriteTintedMaterialColour(PMeshInstance* mesh, const Float4* colours, int32_t count, const float tint[4]) {
    if (colours == nullptr || tint == nullptr) return;
    const float w = tint[3];
    ForMaterials(mesh, count, [&](uint32_t i, PMaterial* material) {
        const float* base = colours[i].m_v;
        float value[4];
        // A blend from the base to the base times the tint. With base 0.8, tint 0.5 and w 0.25 it
        // gives 0.8 + (0.4 - 0.8) x 0.25 = 0.7; w = 0 leaves the base and w = 1 gives the full
        // product 0.4.
        for (int32_t c = 0; c < 3; ++c) value[c] = base[c] + (base[c] * tint[c] - base[c]) * w;
        value[3] = base[3];
        SetMaterialParameter(material, "MaterialColour", value);
    });
}

void WriteFresnelAll(PMeshInstance* mesh, const float colour[4]) {
    if (colour == nullptr) return;
    ForMaterials(mesh, -1, [&](uint32_t, PMaterial* material) { WriteFresnelOf(material, colour); });
}

void WriteFresnel(PMeshInstance* mesh, const Float4* colours, int32_t count) {
    if (colours == nullptr) return;
    ForMaterials(mesh, count, [&](uint32_t i, PMaterial* material) { WriteFresnelOf(material, colours[i].m_v); });
}

void WriteRimPowerAll(PMeshInstance* mesh, float value) {
    ForMaterials(mesh, -1, [&](uint32_t, PMaterial* material) { SetMaterialParameter(material, "RimPower", value); });
}

void WriteRimPower(PMeshInstance* mesh, const float* values, int32_t count, float factor) {
    if (values == nullptr) return;
    ForMaterials(mesh, count, [&](uint32_t i, PMaterial* material) {
        const float value = values[i] * factor;
        SetMaterialParameter(material, "RimPower", value);
    });
}

void GetBloodParameterColour(int32_t option, float out[4]) {
    static constexpr float RED[4] = {0.3f, 0.05f, 0.05f, 0.0f};
    static constexpr float WHITE[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    static constexpr float BLACK[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float* colour = option == 0 ? RED : option == 1 ? WHITE : BLACK;
    for (int32_t i = 0; i < 4; ++i) out[i] = colour[i];
}

void WriteBloodAll(PMeshInstance* mesh, float amount) {
    float colour[4];
    // The option is asked for on each call, so a changed blood colour shows up with the next write
    // and not before.
    GetBloodParameterColour(GetDrawingBloodColour(), colour);
    ForMaterials(mesh, -1, [&](uint32_t, PMaterial* material) {
        SetMaterialParameter(material, "BloodColor", colour);
        SetMaterialParameter(material, "MultiSamplingRate", amount);
    });
}

void WriteBlood(PMeshInstance* mesh, const float* amounts, int32_t count) {
    float colour[4];
    GetBloodParameterColour(GetDrawingBloodColour(), colour);
    ForMaterials(mesh, count, [&](uint32_t i, PMaterial* material) {
        SetMaterialParameter(material, "BloodColor", colour);
        if (amounts != nullptr) SetMaterialParameter(material, "MultiSamplingRate", amounts[i]);
    });
}

void WriteFieldParameters(PMeshInstance* mesh) {
    float fogColour[4];
    GetFogColor(fogColour);
    // The shader gets the complement of the fourth value: 0.25 from the screen parameters is
    // written as 0.75.
    fogColour[3] = 1.0f - fogColour[3];
    const float a = float(GetFogParamA()), b = float(GetFogParamB());
    // The first fog parameter is a divisor here and must not be zero. With a = 5000 and b = 10000
    // the scale is 2 and the second value is 1 - (1 - 0.5) x 0.5 = 0.75; with a = 10000 the scale
    // is 1 and the second value is just b / 10000.
    const float scale = 10000.0f / a;
    const float fogParam[4] = {scale, b / 10000.0f - (1.0f - 1.0f / scale) * 0.5f, 0.0f, 0.0f};
    const Zodiv::PCameraPerspective* camera = GetMainCamera();
    // Without a main camera the far distance is written as 0.
    const float farClip[4] = {camera != nullptr ? camera->m_farPlane : 0.0f, 0.0f, 0.0f, 0.0f};
    // The first index picks light 3 or light 4, the second its direction or its colour.
    float lights[2][2][4] = {};
    GetLight3Direction(lights[0][0]);
    GetLight3Color(lights[0][1]);
    GetLight4Direction(lights[1][0]);
    GetLight4Color(lights[1][1]);
    for (auto& light : lights) {
        float* d = light[0];
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // A zero direction stays zero; dividing by its length would put NaN into the shader. The
        // fourth component is not scaled in either case.
        if (length > 0.0f) {
            for (int32_t c = 0; c < 3; ++c) d[c] /= length;
        }
    }
    // The values are worked out once above, so all materials of the mesh get the same fog and
    // lights.
    ForMaterials(mesh, -1, [&](uint32_t, PMaterial* material) {
        SetMaterialParameter(material, "FogColor", fogColour);
        SetMaterialParameter(material, "FogParam", fogParam);
        SetMaterialParameter(material, "FarClip", farClip);
        SetMaterialParameter(material, "ex_lgt3_dir", lights[0][0]);
        SetMaterialParameter(material, "ex_lgt3_col", lights[0][1]);
        SetMaterialParameter(material, "ex_lgt4_dir", lights[1][0]);
        SetMaterialParameter(material, "ex_lgt4_col", lights[1][1]);
    });
}

}  // namespace vor::zodiv
