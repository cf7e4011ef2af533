// Fuzz target of the sub-bone name table ("SKL") and the swing block ("SHK")
// readers. The first input byte chooses the reader; the rest is the blob. A
// sub-bone table that opens is searched for motions and read whole; a swing
// block that reads is remapped onto a two-bone skeleton and walked.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Geometry/ZodivMesh.h"
#include "MotionSubBone.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "SwingSet.h"

namespace {

void FuzzSubBoneTable(const std::vector<uint8_t>& bytes) {
    CSubBoneTable table;
    if (!table.Open(bytes.data(), uint32_t(bytes.size()))) return;
    for (int32_t e = 0; e < table.GetCount(); ++e) {
        int32_t length = 0;
        const char* motion = table.GetMotionName(e, &length);
        volatile char sink = 0;
        for (int32_t i = 0; i < length; ++i) sink = char(sink ^ motion[i]);
        const char* base = table.GetBaseBoneName(e, &length);
        for (int32_t i = 0; i < length; ++i) sink = char(sink ^ base[i]);
    }
    for (const char* name : {"", "walk", "run_fast", "A", "zzzz", "plcom_bloodrecovery_out"}) (void)table.FindMotion(name);
    CMotionSubBone corrector;
    (void)corrector.Setup(bytes.data(), uint32_t(bytes.size()), nullptr);
}

void FuzzSwingBlock(const std::vector<uint8_t>& bytes) {
    CSwingData data;
    if (!data.Read(bytes.data(), uint32_t(bytes.size()))) return;
    Zodiv::PGeometry::PMesh mesh;
    if (mesh.m_matrixNames.resize(2) != Zodiv::PE_NOERR || mesh.m_matrixParents.resize(2) != Zodiv::PE_NOERR ||
        mesh.m_defaultPose.resize(2) != Zodiv::PE_NOERR)
        return;
    (void)mesh.m_matrixNames[0].assign("Root");
    (void)mesh.m_matrixNames[1].assign("Tip");
    mesh.m_matrixParents[0] = -1;
    mesh.m_matrixParents[1] = 0;
    mesh.m_defaultPose[0] = mesh.m_defaultPose[1] = Zodiv::PMatrix4::identity();
    Zodiv::PRendering::PMeshInstance instance(&mesh);
    data.RemapBones(&instance);
    for (int32_t g = 0; g < swingblock::COLLIDER_GROUPS; ++g) (void)data.CountColliders(g, g & 1);
    for (int32_t i = 0; i < data.GetNameCount(); ++i) (void)data.GetRemapped(i);
    CSwingSet set;
    set.Load(&instance, &instance, bytes.data(), uint32_t(bytes.size()));
    set.Pause();
    set.Resume();
    set.Update(Vectormath::Aos::Matrix4::identity(), nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    // A copy of exactly the blob's size, so reads past it are caught.
    std::vector<uint8_t> blob(data + 1, data + size);
    if (data[0] & 1)
        FuzzSwingBlock(blob);
    else
        FuzzSubBoneTable(blob);
    return 0;
}
