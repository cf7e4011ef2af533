// Fuzz target of the swing block as a set runs it: a block that reads is
// loaded onto a figure whose joints carry the sample heroine's bone names
// (so its chains, groups, spring bones and colliders are really built) and
// stepped for a while through turns, a stage wind, wind and stretch, a pause
// and a reset, with its colliders its own and then shared with a second set.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FieldManager.h"
#include "FieldParam.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "SwingSet.h"
#include "win32/Win32Crt.h"

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

struct FuzzJoint {
    std::string m_name;
    int32_t m_parent;
    Vector3 m_translation;
};

std::vector<FuzzJoint> FuzzFigure() {
    std::vector<FuzzJoint> joints = {{"Hips", -1, Vector3(0.0f, 10.0f, 0.0f)},
                                     {"Spine", 0, Vector3(0.0f, 2.0f, 0.0f)},
                                     {"Head", 1, Vector3(0.0f, 2.0f, 0.0f)},
                                     {"Pouch", 0, Vector3(0.5f, 0.0f, 0.5f)}};
    for (const char* side : {"HairL", "HairR"}) {
        for (int i = 0; i < 4; ++i) {
            const int32_t parent = i == 0 ? 2 : int32_t(joints.size() - 1);
            joints.push_back({std::string(side) + char('0' + i), parent, Vector3(i == 0 ? 0.5f : 0.0f, i == 0 ? 0.0f : -0.8f, -0.5f)});
        }
    }
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 3; ++i) {
            const int32_t parent = i == 0 ? 0 : int32_t(joints.size() - 1);
            joints.push_back({"Skirt" + std::to_string(k) + "_" + std::to_string(i), parent,
                              i == 0 ? Vector3(float(k) - 1.5f, 0.0f, 1.0f) : Vector3(0.0f, -1.0f, 0.0f)});
        }
    }
    return joints;
}

struct FuzzMesh {
    Zodiv::PGeometry::PMesh m_mesh;
    Zodiv::PRendering::PMeshInstance* m_instance = nullptr;

    FuzzMesh() {
        const std::vector<FuzzJoint> joints = FuzzFigure();
        const uint32_t n = uint32_t(joints.size());
        if (m_mesh.m_matrixNames.resize(n) != Zodiv::PE_NOERR || m_mesh.m_matrixParents.resize(n) != Zodiv::PE_NOERR ||
            m_mesh.m_defaultPose.resize(n) != Zodiv::PE_NOERR)
            return;
        for (uint32_t i = 0; i < n; ++i) {
            (void)m_mesh.m_matrixNames[i].assign(joints[i].m_name.c_str());
            m_mesh.m_matrixParents[i] = joints[i].m_parent;
            m_mesh.m_defaultPose[i] = Matrix4::translation(joints[i].m_translation);
        }
        m_instance = new Zodiv::PRendering::PMeshInstance(&m_mesh);
    }
    ~FuzzMesh() {
        delete m_instance;
        m_mesh.clear();
    }
};

void Run(CSwingSet& set, int frames, float yaw, float x) {
    const float position[4] = {x, 0.0f, 0.0f, 1.0f};
    const float rotation[4] = {0.0f, yaw, 0.0f, 0.0f};
    for (int i = 0; i < frames; ++i) set.Update(Matrix4::identity(), position, rotation, nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    // A copy of exactly the block's size, so reads past it are caught.
    const std::vector<uint8_t> block(data, data + size);
    FuzzMesh body, hair;
    if (body.m_instance == nullptr || hair.m_instance == nullptr) return 0;
    CSwingSet bodySet, hairSet;
    bodySet.Load(body.m_instance, body.m_instance, block.data(), uint32_t(block.size()));
    if (!bodySet.IsReady()) return 0;
    hairSet.Load(hair.m_instance, body.m_instance, block.data(), uint32_t(block.size()));
    platform::win32::srand(uint32_t(size));
    bodySet.ShareColliders(nullptr);
    bodySet.Resume();
    Run(bodySet, 3, 0.0f, 0.0f);
    bodySet.SetWindEnable(true);
    bodySet.SetStretchEnable(true);
    TFieldManager::SetWind(1.5f, 0.0f, -2.0f);
    Run(bodySet, 4, 1.2f, 3.0f);
    TFieldManager::RestoreFieldParam();
    bodySet.Pause();
    Run(bodySet, 2, -1.0f, 0.0f);
    bodySet.Resume();
    bodySet.ResetPose();
    Run(bodySet, 2, 0.5f, 0.0f);
    bodySet.ResetStretch();
    hairSet.ShareColliders(&bodySet);
    hairSet.Resume();
    for (int i = 0; i < 3; ++i) {
        Run(bodySet, 1, 0.3f * float(i), 1.0f);
        Run(hairSet, 1, 0.3f * float(i), 1.0f);
    }
    ResetStageFieldParams();
    return 0;
}
