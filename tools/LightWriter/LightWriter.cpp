/*
 * Turns light descriptions into clusters, and packs such clusters or a block of screen parameters
 * into packages. AddLights is the shared core: both cluster writers go through it, and
 * WriteLightPackage calls WriteLightCluster once per cluster. Errors pass straight up as a
 * PResult, and a package is assigned only after the steps that can fail, so a failed call leaves
 * the caller's package as it was. The row helpers and sample makers stand apart and supply table
 * rows and sample input.
 */
#include "LightWriter.h"

#include <cstring>

#include "FnameWriter.h"
#include "PackageWriter.h"
#include "PictureWriter.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivAnimationWriter.h"
#include "ZodivClusterWriter.h"

namespace lighttools {

using Vectormath::Aos::Matrix3;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Zodiv::PRendering::PLight;

namespace {

// A value outside the three known ones falls through to directional instead of failing.
Zodiv::PRendering::PLightType* TypeOf(int32_t type) {
    if (type == LIGHT_POINT) return &Zodiv::PRendering::GetPointLightType();
    if (type == LIGHT_SPOT) return &Zodiv::PRendering::GetSpotLightType();
    return &Zodiv::PRendering::GetDirectionalLightType();
}

// A place at eye whose z axis points from the target towards the eye.
Matrix4 LookingFrom(const Vector3& eye, const Vector3& target) {
    // The eye must differ from the target and must not lie straight above or below it, or a zero
    // vector would be normalized. An eye at (0, 0, 5) looking at the origin gives z (0, 0, 1), x
    // (1, 0, 0) and y (0, 1, 0).
    const Vector3 z = Vectormath::Aos::normalize(eye - target);
    const Vector3 x = Vectormath::Aos::normalize(Vectormath::Aos::cross(Vector3(0, 1, 0), z));
    return Matrix4(Matrix3(x, Vectormath::Aos::cross(z, x), z), eye);
}

// The lights, each with a world matrix of its own, into the writer.
Zodiv::PResult AddLights(zodivtools::PClusterWriter& writer, const std::vector<LightSource>& lights) {
    if (lights.empty()) return Zodiv::PE_INVALID;
    std::vector<Zodiv::PWorldMatrix> matrices(lights.size());
    for (size_t i = 0; i < lights.size(); ++i) matrices[i].setMatrix(lights[i].m_world);
    const uint32_t matrixList = writer.addInstanceList(Zodiv::GetTypeDescriptor<Zodiv::PWorldMatrix>(), matrices.data(),
                                                       uint32_t(matrices.size()));
    std::vector<PLight> objects(lights.size());
    for (size_t i = 0; i < lights.size(); ++i) {
        const LightSource& light = lights[i];
        objects[i].setColorRGBA(light.m_colour[0], light.m_colour[1], light.m_colour[2], light.m_colour[3]);
        objects[i].setIntensity(light.m_intensity);
    }
    const uint32_t lightList =
        writer.addInstanceList(Zodiv::GetTypeDescriptor<PLight>(), objects.data(), uint32_t(objects.size()));
    // Light i takes matrix i, so both lists are filled in the order of lights. The type and the
    // matrix are pointers and go in as fix-ups once both lists exist.
    for (uint32_t i = 0; i < uint32_t(lights.size()); ++i) {
        if (Zodiv::PResult result = writer.addUserFixupPointer(lightList, i, "m_lightType", TypeOf(lights[i].m_type));
            result != Zodiv::PE_NOERR)
            return result;
        if (Zodiv::PResult result = writer.addPointer(lightList, i, "m_localToWorldMatrix", matrixList, i);
            result != Zodiv::PE_NOERR)
            return result;
    }
    return Zodiv::PE_NOERR;
}

}  // namespace

Zodiv::PResult WriteLightCluster(const std::vector<LightSource>& lights, std::vector<uint8_t>& file) {
    zodivtools::PClusterWriter writer;
    if (Zodiv::PResult result = AddLights(writer, lights); result != Zodiv::PE_NOERR) return result;
    return writer.write(file);
}

Zodiv::PResult WriteLightAnimationCluster(const std::vector<LightSource>& lights,
                                          const std::vector<zodivtools::PAnimationClipSource>& clips,
                                          std::vector<uint8_t>& file) {
    // The clip writer supplies the cluster writer here, so the lights go in through a callback,
    // and a failure of AddLights is handed back as the callback's result.
    return zodivtools::WriteAnimationClipCluster(
        clips, [&](zodivtools::PClusterWriter& writer) { return AddLights(writer, lights); }, file);
}

Zodiv::PResult WriteLightPackage(const std::vector<std::vector<LightSource>>& fieldClusters,
                                 const std::vector<std::vector<LightSource>>& playerClusters,
                                 std::vector<uint8_t>& package) {
    zodivtools::PackageWriter writer;
    for (const auto& [clusters, name] : {std::pair{&fieldClusters, "field_light"}, std::pair{&playerClusters, "player_light"}}) {
        for (const std::vector<LightSource>& lights : *clusters) {
            std::vector<uint8_t> file;
            if (Zodiv::PResult result = WriteLightCluster(lights, file); result != Zodiv::PE_NOERR) return result;
            writer.addFile(1, file, name);
        }
    }
    // Runs even when both lists are empty and no file was added.
    writer.addType(1);
    package = writer.write({});
    return Zodiv::PE_NOERR;
}

Zodiv::PResult WriteFieldParamPackage(const vor::zodiv::FieldParam& params, uint32_t filterColour,
                                      std::vector<uint8_t>& package, uint32_t blockBytes) {
    zodivtools::PackageWriter writer;
    if (filterColour != 0) {
        std::vector<uint8_t> picture;
        if (Zodiv::PResult result = zodivtools::WriteSolidPictureCluster(4, 4, filterColour, picture);
            result != Zodiv::PE_NOERR)
            return result;
        writer.addFile(3, picture, "filter");
    }
    std::vector<uint8_t> block(sizeof(params));
    std::memcpy(block.data(), &params, sizeof(params));
    // Only shortens the block: 16 keeps the first 16 bytes, while a value at or above the record
    // size changes nothing.
    if (blockBytes < block.size()) block.resize(blockBytes);
    writer.addFile(9, block, "field_param");
    package = writer.write({});
    return Zodiv::PE_NOERR;
}

void AddLightRows(zodivtools::FnameWriter& table, const std::string& light, const std::vector<std::string>& paths) {
    // The paths share the one light name, with a row for each; an empty list adds no row.
    for (const std::string& path : paths) table.add("Light", light, "LIGHT", path);
}

void AddFieldParamRow(zodivtools::FnameWriter& table, const std::string& light, const std::string& path) {
    table.add("FieldParam", light, "PARAM", path);
}

std::vector<LightSource> MakeSampleFieldLights() {
    LightSource sun;
    sun.m_world = LookingFrom(Vector3(-600.0f, 1000.0f, 400.0f), Vector3(0.0f));
    // Only blue is lowered; the other channels keep their default of 1, which gives a slightly
    // yellow light.
    sun.m_colour[2] = 0.9f;
    return {sun};
}

std::vector<LightSource> MakeSamplePlayerLights() {
    LightSource lamp;
    lamp.m_type = LIGHT_POINT;
    lamp.m_world = Matrix4::translation(Vector3(0.0f, 100.0f, 0.0f));
    lamp.m_colour[0] = 1.0f;
    lamp.m_colour[1] = 0.8f;
    lamp.m_colour[2] = 0.6f;
    lamp.m_intensity = 0.5f;
    return {lamp};
}

vor::zodiv::FieldParam MakeSampleScreenParams() {
    vor::zodiv::FieldParam params = {};
    // Defaults go in first, so that they cannot overwrite the tint set below.
    vor::zodiv::InitFieldParamDefaults(params);
    // A warm tint: words 24-27 hold the effect colour.
    params.SetFloat(24, 1.0f);
    params.SetFloat(25, 0.9f);
    params.SetFloat(26, 0.8f);
    params.SetFloat(27, 1.0f);
    return params;
}

}  // namespace lighttools
