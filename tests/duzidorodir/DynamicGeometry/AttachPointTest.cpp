// Attach points: the accessors, the reflected members, the default instance,
// and an attach point loaded from a cluster in both byte orders pointing at
// its world matrix and at a pose entry of its mesh instance.
#include <vector>

#include "DynamicGeometryTestSupport.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/ZodivRenderingDynamicMeshInstance.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivDynamicGeometryWriter.h"
#include "ZodivMeshWriter.h"

namespace dyngeotest {
namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

class AttachPoints : public EngineTest {};

TEST_F(AttachPoints, AccessorsHandBackWhatWasSetAndKeepAnIndexBeyondThePose) {
    // Two pose entries in a chain: entry 0 has no parent (-1) and entry 1 hangs from entry 0. The
    // mesh is declared before the instances built on its address, so it outlives them.
    PGeometry::PMesh mesh;
    ASSERT_EQ(mesh.m_defaultPose.resize(2), PE_NOERR);
    ASSERT_EQ(mesh.m_matrixParents.resize(2), PE_NOERR);
    mesh.m_matrixParents[0] = -1;
    mesh.m_matrixParents[1] = 0;
    PMeshInstance first(&mesh), second(&mesh);
    PWorldMatrix a, b;
    PMeshInstanceAttachPoint point(&a, &first, 1);
    EXPECT_EQ(point.getDestination(), &a);
    // 99 is no index the test sets, so a getSource that left its out parameter alone would show.
    uint32_t index = 99;
    EXPECT_EQ(point.getSource(&index), &first);
    EXPECT_EQ(index, 1u);

    point.setDestination(&b);
    EXPECT_EQ(point.getDestination(), &b);
    // The source's pose has two entries: 7 is stored as it is.
    EXPECT_EQ(point.setSource(&second, 7), PE_NOERR);
    EXPECT_EQ(point.getSource(&index), &second);
    EXPECT_EQ(index, 7u);
    // The index is optional: with a null pointer the call still returns the source.
    EXPECT_EQ(point.getSource(nullptr), &second);
}

TEST_F(AttachPoints, MembersAreReflectedInOrderAndTheDefaultFollowsTheDefaults) {
    PClassDescriptor* descriptor = GetTypeDescriptor<PMeshInstanceAttachPoint>();
    const struct {
        const char* name;
        // Holds the flag bit expected after masking with PCLASSMEMBER_POINTER: the bit itself for
        // a pointer, 0 for the plain index.
        uint32_t pointer;
    } members[] = {{"m_destination", PCLASSMEMBER_POINTER}, {"m_source", PCLASSMEMBER_POINTER},
                   {"m_sourceMatrixIndex", 0}};
    PClassDataMember* member = descriptor->firstDataMember();
    for (const auto& expected : members) {
        // The member is dereferenced next, so a list that ends too early has to stop the test
        // here.
        ASSERT_NE(member, nullptr) << expected.name;
        EXPECT_STREQ(member->getName(), expected.name);
        EXPECT_EQ(member->m_flags & PCLASSMEMBER_POINTER, expected.pointer) << expected.name;
        member = descriptor->nextDataMember(member);
    }
    // After the three expected members the walk must be at its end, so an additional member fails
    // here.
    EXPECT_EQ(member, nullptr);
    EXPECT_NE(descriptor->getFlags() & PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR, 0u);
    const auto* defaults = static_cast<const PMeshInstanceAttachPoint*>(descriptor->getDefaultInstance());
    ASSERT_NE(defaults, nullptr);
    // In the default instance the pointers lead to the default instances of the types they point
    // to; they are not null.
    EXPECT_EQ(defaults->m_destination, GetTypeDescriptor<PWorldMatrix>()->getDefaultInstance());
    EXPECT_EQ(defaults->m_source, GetTypeDescriptor<PMeshInstance>()->getDefaultInstance());
    EXPECT_EQ(defaults->m_sourceMatrixIndex, 0u);
}

// The bool goes to the cluster writer and picks the byte order of the file that is then loaded.
class AttachPointClusters : public EngineTest, public ::testing::WithParamInterface<bool> {};

// A strip of two joints, its instance posed, two world matrices and an
// attach point from pose entry 1 to the second matrix.
TEST_P(AttachPointClusters, AnAttachPointLoadsPointingAtItsMatrixAndPoseEntry) {
    zodivtools::PMeshClusterWriter meshes(GetParam());
    zodivtools::PClusterWriter& writer = meshes.writer();
    const zodivtools::PMeshSource strip = zodivtools::MakeSkinnedStrip(1.5f, 3);
    uint32_t meshList = 0;
    ASSERT_EQ(meshes.addMesh(strip, &meshList), PE_NOERR);
    std::vector<PWorldMatrix> matrices(2);
    // The two matrices differ in use: the first, one unit along x, becomes the instance's world
    // matrix, and the identity is the one the attach point drives.
    matrices[0].setMatrix(Matrix4::translation(Vector3(1, 0, 0)));
    matrices[1].setMatrix(Matrix4::identity());
    const uint32_t matrixList = writer.addInstanceList(GetTypeDescriptor<PWorldMatrix>(), matrices.data(), 2);
    PGeometry::PMesh unused;
    // The constructor wants a mesh, so an empty one stands in while the object is written. The
    // addPointer call for m_mesh then ties the written instance to the strip's mesh.
    PMeshInstance instance(&unused);
    const uint32_t instanceList = writer.addInstanceList(GetTypeDescriptor<PMeshInstance>(), &instance, 1);
    ASSERT_EQ(writer.addPointer(instanceList, 0, "m_mesh", meshList, 0), PE_NOERR);
    ASSERT_EQ(writer.addPointer(instanceList, 0, "m_localToWorldMatrix", matrixList, 0), PE_NOERR);
    const uint32_t poseCount = uint32_t(strip.m_pose.size());
    ASSERT_EQ(poseCount, 2u);
    // A pose entry is a 4x4 matrix of floats, 64 bytes, so the two entries take 128 bytes.
    ASSERT_EQ(writer.addArray(instanceList, 0, "m_currentPose", strip.m_pose.data(), poseCount * 64, poseCount),
              PE_NOERR);
    uint32_t pointList = 0;
    // Reads as: destination is object 1 of the matrix list, source is object 0 of the instance
    // list, and the last 1 is the pose entry.
    ASSERT_EQ(zodivtools::AddAttachPoint(writer, matrixList, 1, instanceList, 0, 1, &pointList), PE_NOERR);
    std::vector<uint8_t> file;
    ASSERT_EQ(meshes.write(file), PE_NOERR);

    ASSERT_EQ(load(file), PE_NOERR);
    const std::vector<PMeshInstanceAttachPoint*> points = objects<PMeshInstanceAttachPoint>();
    const std::vector<PWorldMatrix*> worlds = objects<PWorldMatrix>();
    const std::vector<PMeshInstance*> instances = objects<PMeshInstance>();
    ASSERT_EQ(points.size(), 1u);
    ASSERT_EQ(worlds.size(), 2u);
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(points[0]->getDestination(), worlds[1]);
    uint32_t index = 0;
    EXPECT_EQ(points[0]->getSource(&index), instances[0]);
    EXPECT_EQ(index, 1u);

    // What a caller that makes the point follow writes: the world transform
    // of the followed pose entry.
    Matrix4 followed;
    ASSERT_NE(instances[0]->getWorldPoseMatrix(&followed, index), nullptr);
    // One matrix more than the pose has entries: entry i is written at i + 1, so pose entry 1 is
    // compared with poses[2].
    Matrix4 poses[3];
    instances[0]->computeWorldPose(poses);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_FLOAT_EQ(followed.getElem(c, r), poses[index + 1].getElem(c, r));
    EXPECT_FLOAT_EQ(followed.getElem(3, 0), 1.0f);  // the instance's world matrix moves it
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, AttachPointClusters, ::testing::Bool());

}  // namespace
}  // namespace dyngeotest
