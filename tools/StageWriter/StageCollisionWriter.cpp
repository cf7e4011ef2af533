/*
 * Turns a list of stage surfaces into a physics cluster: one model, one shared material and one
 * rigid body per surface, whose shape is either a box or a triangle mesh. A first pass sorts and
 * numbers the surfaces, a second fills the engine objects, and a third links the lists by those
 * numbers. The numbering joins the passes, so list order and object order must stay the same
 * throughout.
 */
#include "StageCollisionWriter.h"

#include <memory>

#include "Geometry/ZodivShape.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Physics/ZodivPhysicsShape.h"
#include "ZodivClusterWriter.h"

namespace kzrtools {

using namespace Zodiv;
using namespace Zodiv::PPhysics;

// Both triangles are wound so that their normals point to +y as long as x0 < x1 and z0 < z1;
// swapping one pair of bounds turns the floor over.
StageSurface StageFloor(float x0, float z0, float x1, float z1, float y) {
    StageSurface floor;
    floor.m_vertices = {x0, y, z0, x1, y, z0, x1, y, z1, x0, y, z1};
    floor.m_indices = {0, 2, 1, 0, 3, 2};
    return floor;
}

std::vector<StageSurface> HitArenaSurfaces() {
    std::vector<StageSurface> surfaces = {StageFloor(-2000.0f, -2000.0f, 2000.0f, 2000.0f, 0.0f)};
    // Centre x, centre z, half size x, half size z. The first wall covers z from -2040 to -2000,
    // so its inner face meets the floor's edge, and x from -2040 to 2040, which closes the
    // corners.
    const float walls[4][4] = {{0, -2020, 2040, 20}, {0, 2020, 2040, 20}, {-2020, 0, 20, 2040}, {2020, 0, 20, 2040}};
    for (const auto& w : walls) {
        StageSurface wall;
        // Centre and half height are both 200, so the walls stand on the floor and reach y = 400.
        wall.m_position = Vectormath::Aos::Vector3(w[0], 200.0f, w[1]);
        wall.m_halfExtents = Vectormath::Aos::Vector3(w[2], 200.0f, w[3]);
        surfaces.push_back(wall);
    }
    return surfaces;
}

namespace {

// The base address of an object, where the writer expects it.
template <class T>
const void* Base(const T& object) {
    // Needed for the box and mesh lists, whose first object is handed over by base address; bodies
    // and shapes are passed by their own address.
    return reinterpret_cast<const uint8_t*>(&object) + GetTypeDescriptor<T>()->m_offsetToBase;
}

}  // namespace

PResult WriteStageCollision(const std::vector<StageSurface>& surfaces, std::vector<uint8_t>& file) {
    const uint32_t count = uint32_t(surfaces.size());
    // ~0u marks a surface that is not of that kind. For the arena, the floor is mesh 0 and the
    // walls are boxes 0 to 3.
    std::vector<uint32_t> boxIndex(count, ~0u), meshIndex(count, ~0u);
    uint32_t boxCount = 0, meshCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const StageSurface& s = surfaces[i];
        // No vertices and no indices means a box. Having only one of the two, or a count that is
        // not a multiple of 3, is refused below.
        if (s.m_vertices.empty() && s.m_indices.empty()) {
            boxIndex[i] = boxCount++;
            continue;
        }
        if (s.m_vertices.empty() || s.m_vertices.size() % 3 || s.m_indices.empty() || s.m_indices.size() % 3)
            return PE_INVALID;
        meshIndex[i] = meshCount++;
    }

    PPhysicsModel model;
    PPhysicsMaterial material;
    material.m_staticFriction = 0.5f;
    material.m_dynamicFriction = 0.5f;
    // The arrays hold at least one object, but the lists use the real counts, so a spare one is
    // not written.
    std::unique_ptr<PPhysicsRigidBody[]> bodies(new PPhysicsRigidBody[count ? count : 1]);
    std::unique_ptr<PPhysicsBox[]> boxes(new PPhysicsBox[boxCount ? boxCount : 1]);
    std::unique_ptr<PPhysicsMesh[]> meshes(new PPhysicsMesh[meshCount ? meshCount : 1]);
    std::unique_ptr<PGeometry::PShape[]> shapes(new PGeometry::PShape[meshCount ? meshCount : 1]);
    for (uint32_t i = 0; i < count; ++i) {
        const StageSurface& s = surfaces[i];
        // A mass of zero or less makes a static body, which keeps its default mass.
        bodies[i].m_rigidBodyType = s.m_mass > 0.0f ? PPhysicsRigidBodyBase::ZE_RIGIDBODYTYPE_DYNAMIC
                                                    : PPhysicsRigidBodyBase::ZE_RIGIDBODYTYPE_STATIC;
        if (s.m_mass > 0.0f) bodies[i].m_mass = s.m_mass;
        bodies[i].m_initialPosition = s.m_position;
        if (boxIndex[i] != ~0u) {
            boxes[boxIndex[i]].m_halfExtents = s.m_halfExtents;
            continue;
        }
        // The shape's own setters give the stored form; the file carries its bytes.
        PGeometry::PShape& shape = shapes[meshIndex[i]];
        // Vertices are counted as points and indices singly: a floor passes 4 and 6. Failure of
        // either setter is reported as out of memory.
        if (shape.setVertices(s.m_vertices.data(), uint32_t(s.m_vertices.size() / 3), PGeometry::PSHAPE_FORMAT_FLOAT3) !=
                PE_NOERR ||
            shape.setIndices(s.m_indices.data(), uint32_t(s.m_indices.size())) != PE_NOERR)
            return PE_OUT_OF_MEMORY;
    }

    zodivtools::PClusterWriter writer;
    const uint32_t modelList = writer.addInstanceList(GetTypeDescriptor<PPhysicsModel>(), &model, 1);
    const uint32_t materialList = writer.addInstanceList(GetTypeDescriptor<PPhysicsMaterial>(), &material, 1);
    // A list without objects is not added; its 0 is then not used, because the loop below reaches
    // only lists that have entries.
    const uint32_t bodyList =
        count ? writer.addInstanceList(GetTypeDescriptor<PPhysicsRigidBody>(), &bodies[0], count) : 0;
    const uint32_t boxList =
        boxCount ? writer.addInstanceList(GetTypeDescriptor<PPhysicsBox>(), Base(boxes[0]), boxCount) : 0;
    const uint32_t meshList =
        meshCount ? writer.addInstanceList(GetTypeDescriptor<PPhysicsMesh>(), Base(meshes[0]), meshCount) : 0;
    const uint32_t shapeList =
        meshCount ? writer.addInstanceList(GetTypeDescriptor<PGeometry::PShape>(), &shapes[0], meshCount) : 0;

    PResult result = PE_NOERR;
    // Keeps the first error, while the later calls still run.
    auto check = [&result](PResult r) {
        if (result == PE_NOERR) result = r;
    };
    // The model points at body 0 only; the others are reached through m_next, and the last body
    // gets no such link.
    if (count) check(writer.addPointer(modelList, 0, "m_rigidBodies", bodyList, 0));
    for (uint32_t i = 0; i < count; ++i) {
        check(writer.addPointer(bodyList, i, "m_model", modelList, 0));
        check(writer.addPointer(bodyList, i, "m_material", materialList, 0));
        if (i + 1 < count) check(writer.addPointer(bodyList, i, "m_next", bodyList, i + 1));
        // The one-element shape array has to exist before the box or mesh pointer is put into it.
        check(writer.addPointerArray(bodyList, i, "m_shapes.m_u", 1));
        if (boxIndex[i] != ~0u) {
            check(writer.addPointer(bodyList, i, "m_shapes.m_u", boxList, boxIndex[i], 0, 0));
            continue;
        }
        const uint32_t m = meshIndex[i];
        check(writer.addPointer(bodyList, i, "m_shapes.m_u", meshList, m, 0, 0));
        // Mesh m and shape m come from the same surface, so one index serves both lists.
        check(writer.addPointer(meshList, m, "m_shape", shapeList, m));
        const PGeometry::PShape& shape = shapes[m];
        // Byte size and element count are the same here, so vertex data and indices are both
        // written as plain bytes.
        check(writer.addArray(shapeList, m, "m_vertexData", shape.m_vertexData.getData(),
                              shape.m_vertexData.getCount(), shape.m_vertexData.getCount()));
        check(writer.addArray(shapeList, m, "m_indices", shape.m_indices.getData(), shape.m_indices.getCount(),
                              shape.m_indices.getCount()));
    }
    // After a failed link, writer.write is not called.
    if (result != PE_NOERR) return result;
    return writer.write(file);
}

}  // namespace kzrtools
