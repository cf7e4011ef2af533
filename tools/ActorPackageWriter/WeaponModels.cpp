/*
 * Builds the sample weapon packages: a model name is looked up in a fixed table, its mesh is put
 * together from scaled boxes, and copies of that mesh go into a scene that is written as one
 * cluster. An unknown name gives an empty package, while a failed write gives a package whose
 * model entry has no bytes.
 */
#include "WeaponModels.h"

#include <cstring>

#include "ZodivMeshWriter.h"
#include "ZodivSceneWriter.h"

namespace {

using Vectormath::Aos::Matrix4;

// Scales and shifts a box made round its origin.
zodivtools::PMeshSource ShapedBox(const float scale[3], const float shift[3]) {
    // Scale comes before shift: a vertex at x = 1 with scale 12 and shift -10 ends at x = 2. Only
    // positions are changed.
    zodivtools::PMeshSource box = zodivtools::MakeBox(1.0f);
    for (zodivtools::PMeshSource::Segment& segment : box.m_segments)
        for (zodivtools::PMeshSource::Vertex& vertex : segment.m_vertices)
            for (int i = 0; i < 3; ++i) vertex.m_position[i] = vertex.m_position[i] * scale[i] + shift[i];
    return box;
}

// The second mesh's triangles join the first's first segment.
void Merge(zodivtools::PMeshSource* into, const zodivtools::PMeshSource& other) {
    // The target needs at least one segment, and the other mesh must be a different object, since
    // its vertices are read while the target's grow.
    zodivtools::PMeshSource::Segment& target = into->m_segments[0];
    for (const zodivtools::PMeshSource::Segment& segment : other.m_segments) {
        // Taken before the vertices are added: with 24 already there, the other mesh's index 3
        // becomes 27.
        const auto base = static_cast<uint32_t>(target.m_vertices.size());
        target.m_vertices.insert(target.m_vertices.end(), segment.m_vertices.begin(), segment.m_vertices.end());
        for (uint32_t index : segment.m_indices) target.m_indices.push_back(base + index);
    }
}

zodivtools::PMeshSource WeaponMesh(const char* model) {
    if (std::strcmp(model, SAMPLE_RETURNING_WEAPON) == 0) {
        const float arm[3] = {12.0f, 1.0f, 2.5f};
        const float left[3] = {-10.0f, 0.0f, 4.0f};
        const float right[3] = {10.0f, 0.0f, 4.0f};
        zodivtools::PMeshSource mesh = ShapedBox(arm, left);
        Merge(&mesh, ShapedBox(arm, right));
        const float tip[3] = {3.0f, 1.0f, 3.0f};
        const float centre[3] = {0.0f, 0.0f, 0.0f};
        Merge(&mesh, ShapedBox(tip, centre));
        return mesh;
    }
    const bool longBlade = std::strcmp(model, "pl00_wep00") == 0;
    const float blade[3] = {1.5f, longBlade ? 40.0f : 25.0f, 0.5f};
    // Shifting by the blade's own scale puts a vertex at y = 1 on y = 0 and the rest below it.
    const float down[3] = {0.0f, -blade[1], 0.0f};
    return ShapedBox(blade, down);
}

}  // namespace

const std::vector<SampleWeaponModel>& SampleHeroineWeaponModels() {
    static const std::vector<SampleWeaponModel> models = {
        {"pl00_wep00", 6, {0.8f, 0.8f, 0.9f, 1.0f}},
        {SAMPLE_RETURNING_WEAPON, 3, {1.0f, 0.5f, 0.0f, 1.0f}},
        {"pl00_wep02", 4, {0.6f, 0.0f, 0.8f, 1.0f}},
    };
    return models;
}

ActorPackageSource MakeSampleHeroineWeapon(const char* model, bool otherByteOrder) {
    ActorPackageSource source;
    const SampleWeaponModel* found = nullptr;
    // A null name matches nothing. The kept pointer stays valid because the table is static.
    for (const SampleWeaponModel& candidate : SampleHeroineWeaponModels())
        if (model != nullptr && std::strcmp(candidate.m_name, model) == 0) found = &candidate;
    if (found == nullptr) return source;
    zodivtools::PSceneSource scene;
    scene.m_cameraWorld = Matrix4::identity();
    scene.m_lightWorld = Matrix4::identity();
    const zodivtools::PMeshSource mesh = WeaponMesh(found->m_name);
    for (int32_t i = 0; i < found->m_meshes; ++i) {
        zodivtools::PSceneSource::Object object{mesh, Matrix4::identity()};
        // The size is that of the destination, so the table's four floats must cover it.
        std::memcpy(object.m_colour, found->m_colour, sizeof(object.m_colour));
        scene.m_objects.push_back(std::move(object));
    }
    std::vector<uint8_t> file;
    // The entry is still added below, under its name but empty.
    if (zodivtools::WriteSceneCluster(scene, file, otherByteOrder) != Zodiv::PE_NOERR) file.clear();
    source.m_models.emplace_back(found->m_name, std::move(file));
    return source;
}
