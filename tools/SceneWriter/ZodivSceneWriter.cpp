#include "ZodivSceneWriter.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "Geometry/ZodivMesh.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"

namespace zodivtools {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using Vectormath::Aos::Matrix3;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

namespace {

// Placed at `eye`, its -z axis towards `target`, its y axis as near up as it can be.
Matrix4 LookingAt(const Vector3& eye, const Vector3& target) {
    const Vector3 z = Vectormath::Aos::normalize(eye - target);
    const Vector3 x = Vectormath::Aos::normalize(Vectormath::Aos::cross(Vector3(0, 1, 0), z));
    return Matrix4(Matrix3(x, Vectormath::Aos::cross(z, x), z), eye);
}

PMeshSource Scaled(PMeshSource mesh, float x, float y, float z, float lift) {
    for (PMeshSource::Segment& segment : mesh.m_segments) {
        for (PMeshSource::Vertex& v : segment.m_vertices) {
            v.m_position[0] *= x;
            v.m_position[1] = v.m_position[1] * y + lift;
            v.m_position[2] *= z;
        }
    }
    return mesh;
}

}  // namespace

PSceneSource MakeSampleScene() {
    PSceneSource scene;
    scene.m_cameraWorld = LookingAt(Vector3(0, 5, 9), Vector3(0, 0, 0));
    scene.m_lightWorld = LookingAt(Vector3(-6, 10, 4), Vector3(0, 0, 0));
    scene.m_lightColour[0] = scene.m_lightColour[1] = scene.m_lightColour[2] = 1.0f;
    scene.m_shadowSplits = 2;
    // The ground's top face lies at y = 0.
    scene.m_objects.push_back({Scaled(MakeBox(1.0f), 6.0f, 0.05f, 6.0f, -0.05f), Matrix4::identity()});
    const float boxes[3][3] = {{-2.0f, 0.5f, 0.0f}, {0.5f, 0.5f, 1.5f}, {2.5f, 0.5f, -1.0f}};
    for (const auto& at : boxes) {
        scene.m_objects.push_back({MakeBox(0.5f), Matrix4::translation(Vector3(at[0], at[1], at[2]))});
    }
    scene.m_objects.push_back({MakeSkinnedStrip(1.5f, 3), Matrix4::translation(Vector3(0.0f, 0.0f, -2.5f))});
    // Behind the camera: culling drops it.
    scene.m_objects.push_back({MakeBox(0.5f), Matrix4::translation(Vector3(0.0f, 0.5f, 14.0f))});
    return scene;
}

void GetMeshBounds(const PMeshSource& mesh, float min[3], float max[3]) {
    bool any = false;
    for (const PMeshSource::Segment& segment : mesh.m_segments) {
        for (const PMeshSource::Vertex& v : segment.m_vertices) {
            for (int k = 0; k < 3; ++k) {
                min[k] = any ? std::min(min[k], v.m_position[k]) : v.m_position[k];
                max[k] = any ? std::max(max[k], v.m_position[k]) : v.m_position[k];
            }
            any = true;
        }
    }
    if (!any) std::fill(min, min + 3, 0.0f), std::fill(max, max + 3, 0.0f);
}

PResult WriteSceneCluster(const PSceneSource& scene, std::vector<uint8_t>& file) {
    PMeshClusterWriter meshes;
    PClusterWriter& writer = meshes.writer();
    const uint32_t objectCount = uint32_t(scene.m_objects.size());

    // World matrices: the objects', then the camera's and the light's.
    std::vector<PWorldMatrix> matrices(objectCount + 2);
    for (uint32_t i = 0; i < objectCount; ++i) matrices[i].setMatrix(scene.m_objects[i].m_world);
    matrices[objectCount].setMatrix(scene.m_cameraWorld);
    matrices[objectCount + 1].setMatrix(scene.m_lightWorld);
    const uint32_t matrixList =
        writer.addInstanceList(GetTypeDescriptor<PWorldMatrix>(), matrices.data(), uint32_t(matrices.size()));

    PCameraPerspective camera;
    camera.m_FOV = scene.m_fieldOfView;
    camera.m_aspect = scene.m_aspect;
    camera.m_nearPlane = scene.m_near;
    camera.m_farPlane = scene.m_far;
    camera.updateProjectionMatrix();
    const uint32_t cameraList =
        writer.addInstanceList(GetTypeDescriptor<PCameraPerspective>(), static_cast<PBase*>(&camera), 1);
    writer.addPointer(cameraList, 0, "m_localToWorldMatrix", matrixList, objectCount);

    PLight light;
    light.setColorRGBA(scene.m_lightColour[0], scene.m_lightColour[1], scene.m_lightColour[2], scene.m_lightColour[3]);
    light.setIntensity(scene.m_lightIntensity);
    const uint32_t lightList = writer.addInstanceList(GetTypeDescriptor<PLight>(), &light, 1);
    writer.addUserFixupPointer(lightList, 0, "m_lightType", &GetDirectionalLightType());
    writer.addPointer(lightList, 0, "m_localToWorldMatrix", matrixList, objectCount + 1);

    PShadowCaster caster;
    const uint32_t casterList = writer.addInstanceList(GetTypeDescriptor<PShadowCaster>(), &caster, 1);
    writer.addUserFixupPointer(casterList, 0, "m_shadowCasterType", &GetCascadedShadowMapType());
    writer.addPointer(casterList, 0, "m_light", lightList, 0);
    writer.addPointer(lightList, 0, "m_shadowCaster", casterList, 0);
    // The cascades share the camera's depth range evenly, so that all it sees lies in a split.
    std::vector<PShadowCaster::PShadowSplit> splits(scene.m_shadowSplits);
    for (size_t i = 0; i < splits.size(); ++i)
        splits[i].m_farPlane = scene.m_far * float(i + 1) / float(splits.size());
    writer.addArray(casterList, 0, "m_splits", splits.data(), uint32_t(splits.size() * sizeof(splits[0])),
                    uint32_t(splits.size()));

    // The meshes, then one list of instances and one of their bounds records,
    // so that culling walks all of them as one run.
    std::vector<uint32_t> meshLists;
    for (const PSceneSource::Object& object : scene.m_objects) {
        meshLists.push_back(writer.getListCount());
        if (PResult result = meshes.addMesh(object.m_mesh); result != PE_NOERR) return result;
    }
    if (objectCount == 0) return meshes.write(file);
    PGeometry::PMesh unused;
    std::vector<PMeshInstanceBounds> bounds(objectCount);
    auto* instances = static_cast<PMeshInstance*>(::operator new(sizeof(PMeshInstance) * objectCount));
    for (uint32_t i = 0; i < objectCount; ++i) new (&instances[i]) PMeshInstance(&unused);
    const uint32_t instanceList = writer.addInstanceList(GetTypeDescriptor<PMeshInstance>(), instances, objectCount);
    for (uint32_t i = 0; i < objectCount; ++i) instances[i].~PMeshInstance();
    ::operator delete(instances);
    for (uint32_t i = 0; i < objectCount; ++i) {
        float min[3], max[3];
        GetMeshBounds(scene.m_objects[i].m_mesh, min, max);
        bounds[i].setMinMax(min, max);
    }
    const uint32_t boundsList = writer.addInstanceList(GetTypeDescriptor<PMeshInstanceBounds>(), bounds.data(), objectCount);
    for (uint32_t i = 0; i < objectCount; ++i) {
        const PMeshSource& source = scene.m_objects[i].m_mesh;
        writer.addPointer(instanceList, i, "m_mesh", meshLists[i], 0);
        writer.addPointer(instanceList, i, "m_localToWorldMatrix", matrixList, i);
        writer.addPointer(instanceList, i, "m_materialSet", meshLists[i], 0, offsetof(PGeometry::PMesh, m_defaultMaterials));
        writer.addPointer(instanceList, i, "m_bounds", boundsList, i);
        const uint32_t poseCount = uint32_t(source.m_pose.size());
        writer.addArray(instanceList, i, "m_currentPose", source.m_pose.data(), poseCount * 64, poseCount);
        std::vector<PMeshInstanceSegmentContext> contexts(source.m_segments.size());
        writer.addArray(instanceList, i, "m_segmentContext", contexts.data(),
                        uint32_t(contexts.size() * sizeof(contexts[0])), uint32_t(contexts.size()));
        writer.addPointer(boundsList, i, "m_meshInstance", instanceList, i);
        writer.addPointer(boundsList, i, "m_worldMatrix", matrixList, i);
    }
    return meshes.write(file);
}

}  // namespace zodivtools
