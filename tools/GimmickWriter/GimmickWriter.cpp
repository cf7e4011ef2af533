/*
 * Builds the in-memory packages of a stage's switchable gimmicks, statues and traps, and adds the
 * file-name rows that point to them. Each maker fills an ActorPackageSource with named model
 * entries and action blobs; the helpers below produce the model bytes. A helper whose writer fails
 * returns an empty buffer, and the makers still add the entry under its name, so callers must look
 * for empty data themselves. The row functions only record the paths they are given, so package
 * and row must be kept in step by the caller.
 */
#include "GimmickWriter.h"

#include "ActionDataCompiler.h"
#include "FieldStageWriter.h"
#include "FnameWriter.h"
#include "StageCollisionWriter.h"
#include "ZodivMeshWriter.h"

namespace gimmicktools {

namespace {

constexpr uint32_t kGateAttributes = 0x1 | 0x2;  // ground and wall (the field writer's attribute bits)

// A closed box from (x0, y0, z0) to (x1, y1, z1), as twelve triangles.
void AddGimmickBox(kzrtools::FieldSurface& surface, float x0, float y0, float z0, float x1, float y1, float z1) {
    // Vertices are flat floats, three to a corner, so a second box in the same surface starts at
    // 24 / 3 = 8 and its faces don't reuse the first box's corners.
    const uint32_t first = uint32_t(surface.m_vertices.size() / 3);
    const float corners[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                                 {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    for (const auto& c : corners) surface.m_vertices.insert(surface.m_vertices.end(), c, c + 3);
    // Each triangle winds counter-clockwise seen from outside, which holds only while x0 < x1, y0
    // < y1 and z0 < z1; swapping one pair turns the faces inward.
    static const uint32_t kFaces[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                        3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
    for (uint32_t i : kFaces) surface.m_indices.push_back(first + i);
}

std::vector<uint8_t> GateLook(const std::string& id, float centreX) {
    kzrtools::FieldSource field;
    // The prefix keeps the ids of the two looks apart, as in "door/off/" and "door/on/" for a
    // gimmick "door".
    field.m_idPrefix = id + "/";
    kzrtools::FieldSurface gate;
    gate.m_name = "gate";
    gate.m_attributes = kGateAttributes;
    gate.m_texture = "touch_metal00.dds";
    AddGimmickBox(gate, centreX - GATE_HALF_WIDTH, 0.0f, -10.0f, centreX + GATE_HALF_WIDTH, GATE_HEIGHT, 10.0f);
    field.m_surfaces.push_back(gate);
    std::vector<uint8_t> file;
    if (kzrtools::WriteFieldCluster(field, file) != Zodiv::PE_NOERR) file.clear();
    return file;
}

std::vector<uint8_t> BoxModel(float halfSize) {
    zodivtools::PMeshClusterWriter writer;
    std::vector<uint8_t> file;
    // A failed addMesh skips the write; either failure clears whatever was written so far.
    if (writer.addMesh(zodivtools::MakeBox(halfSize)) != Zodiv::PE_NOERR || writer.write(file) != Zodiv::PE_NOERR)
        file.clear();
    return file;
}

}  // namespace

// The model goes in before the looks because the first entry's name carries the gimmick's order
// and number.
ActorPackageSource MakeSampleGimmick(const std::string& name, const GimmickPackageSource& source) {
    ActorPackageSource package;
    package.m_models.emplace_back(source.m_firstEntry, BoxModel(20.0f));
    const std::string fix = source.m_fixed ? "_fix" : "";
    package.m_models.emplace_back("touch_off" + fix, GateLook(name + "/off", 0.0f));
    package.m_models.emplace_back("touch_on" + fix, GateLook(name + "/on", GATE_OPEN_X));
    if (source.m_actions) package.m_blobs.emplace_back("ACT_BIN", CompileSampleActionData("gimmick"));
    return package;
}

ActorPackageSource MakeSampleGimmickActions() {
    ActorPackageSource package;
    package.m_blobs.emplace_back("ACT_BIN", CompileSampleActionData("gimmick"));
    return package;
}

void AddGimmickRows(zodivtools::FnameWriter& table, const std::string& field, const std::string& gimmick,
                    const std::string& path, const std::string& actionPath) {
    table.add("ACTOR", gimmick, field, path);
    if (!actionPath.empty()) table.add("ACTOR", gimmick + "_act", field, actionPath);
}

ActorPackageSource MakeSampleStatue() {
    ActorPackageSource package;
    package.m_models.emplace_back("model", BoxModel(40.0f));
    kzrtools::StageSurface body;
    // Half extents equal the visible box's half size, so collision and model coincide; change both
    // together.
    body.m_halfExtents = Vectormath::Aos::Vector3(40.0f, 40.0f, 40.0f);
    std::vector<uint8_t> touch;
    if (kzrtools::WriteStageCollision({body}, touch) != Zodiv::PE_NOERR) touch.clear();
    package.m_models.emplace_back("touch", touch);
    return package;
}

void AddStatueRow(zodivtools::FnameWriter& table, const std::string& path) {
    table.add("Object", "megami", "OBJ", path);
}

ActorPackageSource MakeSampleTrap() {
    ActorPackageSource package;
    package.m_models.emplace_back("trap", BoxModel(30.0f));
    package.m_blobs.emplace_back("ACT_BIN", CompileSampleActionData("trap"));
    return package;
}

// The type goes into the name in plain decimal without padding: 3 gives "trap_3".
void AddTrapRow(zodivtools::FnameWriter& table, int32_t type, const std::string& path) {
    table.add("TRAP", "trap_" + std::to_string(type), "TRAP", path);
}

}  // namespace gimmicktools
