// The cluster loader target's findings, each rebuilt with the cluster writer
// and run as the target runs it (ClusterLoaderRun.h): refused, or loaded,
// walked and torn down without a report. A finding that comes back hangs
// (the suite's time-out) or stops under the sanitizers. Where the findings'
// folder lies beside the repository its files are replayed as they are too.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ClusterLoaderRun.h"
#include "Particle/ZodivParticleElements.h"
#include "Scene/ZodivEntityComponents.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scene/ZodivSceneNode.h"
#include "ZodivClassDescriptorDynamic.h"
#include "ZodivClusterImage.h"
#include "ZodivClusterSamples.h"
#include "ZodivClusterWriter.h"
#include "ZodivDataMember.h"
#include "ZodivParticleWriter.h"

namespace {

using namespace Zodiv;
using zodivtools::PClusterWriter;

std::vector<uint8_t> Written(PClusterWriter& writer) {
    std::vector<uint8_t> file;
    return writer.write(file) == PE_NOERR ? file : std::vector<uint8_t>();
}

// Two nodes; each link names the node it points at (-1: none).
std::vector<uint8_t> NodeFile(int parentOf0, int parentOf1, int firstChildOf0) {
    PScene::PNode nodes[2];
    PClusterWriter writer;
    const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PScene::PNode>(), &nodes[0], 2);
    if (parentOf0 >= 0) writer.addPointer(list, 0, "m_parent", list, uint32_t(parentOf0));
    if (parentOf1 >= 0) writer.addPointer(list, 1, "m_parent", list, uint32_t(parentOf1));
    if (firstChildOf0 >= 0) writer.addPointer(list, 0, "m_firstChild", list, uint32_t(firstChildOf0));
    return Written(writer);
}

// A stored class "PStoredThing" of the super's size, built on a leaf with
// 64-bit members, whose record claims the program class `super` as its
// parent; and one object of it.
std::vector<uint8_t> StoredClassOverFile(PClassDescriptor* super) {
    using zodivtools::samples::PLeaf;
    PCluster writerSide;  // the class is never registered where the reader could find it
    std::unique_ptr<PClassDescriptorDynamic> thing(
        new PClassDescriptorDynamic(&writerSide, "PStoredThing", GetTypeDescriptor<PLeaf>()));
    const uint32_t words = (super->m_size - GetTypeDescriptor<PLeaf>()->m_size) / 8;
    for (uint32_t k = 0; k < words; ++k) {
        const std::string name = "m_a" + std::to_string(k);
        CreateDynamicDataMember(thing.get(), name.c_str(), GetTypeDescriptor<uint64_t>(), 0, nullptr);
    }
    if (thing->rebuildImages(nullptr) != PE_NOERR || thing->m_size != super->m_size) return {};
    std::vector<uint64_t> object(thing->m_size / 8 + 1, 0);
    std::memcpy(object.data(), thing->getDefaultImage(), thing->m_size);

    PClassDescriptor* classRecord = GetTypeDescriptor<PClassDescriptorDynamic>();
    alignas(16) uint8_t classBytes[sizeof(PClassDescriptorDynamic)] = {};
    PClusterWriter writer;
    const uint32_t classes =
        writer.addInstanceList(classRecord, classBytes + classRecord->m_offsetToBaseInAllocatedBlock, 1);
    writer.addArray(classes, 0, "m_nameAsString.m_buffer", "PStoredThing", 13, 13);
    writer.addUserFixupPointer(classes, 0, "m_parent", super);
    writer.addInstanceList(thing.get(), reinterpret_cast<uint8_t*>(object.data()) + thing->m_offsetToBaseInAllocatedBlock,
                           1);
    return Written(writer);
}

// A node whose world matrix is named by an offset inside the matrix's
// elements, where the stored matrix class claims a header class (a particle
// process header) as its parent and its elements end before that offset: the
// search for the member there must not read the matrix as a process header.
std::vector<uint8_t> StrayHeaderParentFile() {
    PWorldMatrix matrices[2];
    PScene::PNode node;
    PParticle::PParticleProcessHeader header;
    PClusterWriter writer;
    const uint32_t matrixList = writer.addInstanceList(GetTypeDescriptor<PWorldMatrix>(), &matrices[0], 2);
    const uint32_t nodeList = writer.addInstanceList(GetTypeDescriptor<PScene::PNode>(), &node, 1);
    if (zodivtools::AddProcessHeader(writer, header, nullptr) != PE_NOERR) return {};
    const uint32_t elements = uint32_t(reinterpret_cast<uint8_t*>(&matrices[0].m_matrix) -
                                       reinterpret_cast<uint8_t*>(&matrices[0]));
    if (writer.addPointer(nodeList, 0, "m_worldMatrix", matrixList, 0, elements + 32) != PE_NOERR) return {};
    std::vector<uint8_t> file = Written(writer);
    zodivtools::PClusterImage image;
    if (file.empty() || zodivtools::ReadClusterImage(file.data(), file.size(), &image) != PE_NOERR) return {};
    uint32_t matrixClass = 0, headerClass = 0, firstMember = 0, matrixMembers = 0;
    for (uint32_t i = 0; i < image.m_classes.size(); ++i) {
        const char* name = &image.m_strings[image.m_classes[i].m_nameOffset];
        if (std::strcmp(name, "PMatrix4x3") == 0) {
            matrixClass = i + 1;
            matrixMembers = firstMember;
        }
        if (std::strcmp(name, "PParticleProcessHeader") == 0) headerClass = i + 1;
        firstMember += image.m_classes[i].m_dataMemberCount;
    }
    if (!matrixClass || !headerClass || image.m_classes[matrixClass - 1].m_dataMemberCount != 1) return {};
    image.m_classes[matrixClass - 1].m_parentClassId = headerClass;
    image.m_members[matrixMembers].m_count = 8;  // the elements end at byte 32
    zodivtools::WriteClusterImage(image, file);
    return file;
}

// A class built at load holding a name component by value, and one object
// of it: the component's ring links are no member's, so they come from an
// image, and its teardown unlinks them unless the load reset them.
// With `levels` above one, each holder class is held by value by the next.
std::vector<uint8_t> HeldNameComponentFile(uint32_t levels = 1) {
    using zodivtools::samples::PLeaf;
    PCluster writerSide;
    std::vector<std::unique_ptr<PClassDescriptorDynamic>> holders;
    PClassDescriptor* held = GetTypeDescriptor<PNameComponent>();
    for (uint32_t k = 0; k < levels; ++k) {
        const std::string name = "PNameHolder" + std::to_string(k);
        holders.emplace_back(new PClassDescriptorDynamic(&writerSide, name.c_str(), GetTypeDescriptor<PLeaf>()));
        if (!CreateDynamicDataMember(holders.back().get(), "m_held", held, 0, nullptr) ||
            holders.back()->rebuildImages(nullptr) != PE_NOERR)
            return {};
        held = holders.back().get();
    }
    PClassDescriptor* holder = holders.back().get();
    std::vector<uint64_t> object(holder->m_size / 8 + 1, 0);
    std::memcpy(object.data(), holder->getDefaultImage(), holder->m_size);
    PClusterWriter writer;
    writer.addInstanceList(holder, reinterpret_cast<uint8_t*>(object.data()) + holder->m_offsetToBaseInAllocatedBlock, 1);
    std::vector<uint8_t> file = Written(writer);
    while (!holders.empty()) holders.pop_back();  // the outermost first
    return file;
}

struct Finding {
    const char* m_name;  // the file's name in the findings' folder
    std::vector<uint8_t> (*m_build)();
};

const Finding kFindings[] = {
    // A stored class on a class-building class takes over the objects the
    // load built of that class, and the teardown destroys them as its own.
    {"cluster_loader-stored-class-takes-member-records",
     [] { return StoredClassOverFile(GetTypeDescriptor<PClassDataMemberDynamic>()); }},
    {"cluster_loader-stored-class-takes-class-records",
     [] { return StoredClassOverFile(GetTypeDescriptor<PClassDescriptorDynamic>()); }},
    // The same over a class whose members own arrays: the teardown frees bytes of the file.
    {"cluster_loader-stored-class-takes-owning-arrays",
     [] { return StoredClassOverFile(GetTypeDescriptor<zodivtools::samples::PAllKinds>()); }},
    // Links that close a loop: every walk up or down the hierarchy runs forever.
    {"cluster_node-parent-loop", [] { return NodeFile(1, 0, -1); }},
    {"cluster_node-own-first-child", [] { return NodeFile(-1, -1, 0); }},
    // A header class's children are walked only for an object of that class.
    {"cluster_loader-stray-header-parent", StrayHeaderParentFile},
    // Objects held by value are reset with the lists' own before anything can refuse the load.
    {"cluster_loader-class-built-on-name-component", [] { return HeldNameComponentFile(); }},
};

class FindingsReplay : public testing::TestWithParam<Finding> {};

TEST_P(FindingsReplay, IsRefusedOrWalksAndTearsDownClean) {
    fuzzsupport::StartClusterLoader();
    const std::vector<uint8_t> file = GetParam().m_build();
    ASSERT_FALSE(file.empty()) << "the writer refused the case";
    const PResult result = fuzzsupport::RunClusterLoader(file.data(), file.size());
    RecordProperty("load_result", int(result));
}

INSTANTIATE_TEST_SUITE_P(ClusterLoader, FindingsReplay, testing::ValuesIn(kFindings),
                         [](const testing::TestParamInfo<Finding>& info) {
                             std::string name = info.param.m_name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// A name component held as deep as classes built at load may nest is reset
// as one held at the top is: its teardown leaves the ring alone.
TEST(FindingsReplayDeeper, ANameComponentHeldDeepIsResetToo) {
    fuzzsupport::StartClusterLoader();
    const std::vector<uint8_t> file = HeldNameComponentFile(40);
    ASSERT_FALSE(file.empty()) << "the writer refused the case";
    EXPECT_EQ(fuzzsupport::RunClusterLoader(file.data(), file.size()), PE_NOERR);
}

// The files themselves, where the folder lies beside the repository: each
// refused, or walked and torn down clean, as the rebuilt cases are.
TEST(FindingsReplayFiles, TheClusterLoaderFindingsReplayAsTheyAre) {
    const std::filesystem::path folder = FUZZ_FINDINGS_DIR;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) GTEST_SKIP() << "no findings folder at " << folder;
    fuzzsupport::StartClusterLoader();
    uint32_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("cluster_loader-", 0) != 0 && name.rfind("cluster_node-", 0) != 0) continue;
        SCOPED_TRACE(name);
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        fuzzsupport::RunClusterLoader(bytes.data(), bytes.size());
        ++replayed;
    }
    EXPECT_GT(replayed, 0u);
}

}  // namespace
