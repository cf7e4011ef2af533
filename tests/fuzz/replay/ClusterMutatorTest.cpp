// The structure-aware mutation: its mutants are still cluster files the
// image reads (their sections where their headers put them), and it moves
// what a byte mutation rarely moves whole: links, records and counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClusterMutator.h"
#include "ZodivClusterImage.h"
#include "ZodivClusterSamples.h"

namespace {

using zodivtools::PClusterImage;

constexpr size_t kRoom = 1 << 16;

TEST(ClusterMutator, MutantsStayWellFormedClusterFiles) {
    for (const auto& [name, file] : zodivtools::samples::SeedFiles()) {
        if (name.find("swapped") != std::string::npos) continue;
        SCOPED_TRACE(name);
        uint32_t changed = 0;
        for (uint32_t seed = 0; seed < 300; ++seed) {
            std::vector<uint8_t> bytes(file);
            bytes.resize(kRoom);
            const size_t size = fuzzsupport::MutateClusterFile(bytes.data(), file.size(), kRoom, seed, nullptr);
            ASSERT_LE(size, kRoom);
            bytes.resize(size);
            PClusterImage image;
            ASSERT_EQ(zodivtools::ReadClusterImage(bytes.data(), bytes.size(), &image), Zodiv::PE_NOERR) << seed;
            changed += bytes != file;
        }
        // Without a byte mutator only the draws of the byte mutation leave the file as it was.
        EXPECT_GT(changed, 200u);
    }
}

// A pointer fix-up moved or added: over many seeds, links to the object
// itself and links back to their source (loops) both come out.
TEST(ClusterMutator, LinksAreMovedOntoThemselvesAndBack) {
    const std::vector<uint8_t> file = zodivtools::samples::RichFile(false);
    bool self = false, loop = false;
    for (uint32_t seed = 0; seed < 2000 && !(self && loop); ++seed) {
        std::vector<uint8_t> bytes(file);
        bytes.resize(kRoom);
        bytes.resize(fuzzsupport::MutateClusterFile(bytes.data(), file.size(), kRoom, seed, nullptr));
        PClusterImage image;
        ASSERT_EQ(zodivtools::ReadClusterImage(bytes.data(), bytes.size(), &image), Zodiv::PE_NOERR);
        for (uint32_t l = 0; l < image.m_lists.size(); ++l)
            for (const auto& p : image.m_lists[l].m_pointers) {
                if (p.m_userFixupIndex >= 0 || p.m_targetListIndex != l) continue;
                self |= p.m_targetObjectIndex == p.m_objectIndex && p.m_targetOffset == 0;
                for (const auto& q : image.m_lists[l].m_pointers)
                    loop |= &q != &p && q.m_userFixupIndex < 0 && q.m_targetListIndex == l &&
                            q.m_objectIndex == p.m_targetObjectIndex && q.m_targetObjectIndex == p.m_objectIndex &&
                            p.m_objectIndex != p.m_targetObjectIndex;
            }
    }
    EXPECT_TRUE(self);
    EXPECT_TRUE(loop);
}

// Inside a package the cluster keeps its place and size, so that the
// container's offsets still hold; the bytes around it are untouched.
TEST(ClusterMutator, AnEmbeddedClusterIsMutatedInItsPlace) {
    const std::vector<uint8_t> cluster = zodivtools::samples::RichFile(false);
    std::vector<uint8_t> package(64, 0xAB);
    package.insert(package.end(), cluster.begin(), cluster.end());
    package.insert(package.end(), 32, 0xCD);
    uint32_t changed = 0;
    for (uint32_t seed = 0; seed < 200; ++seed) {
        std::vector<uint8_t> bytes(package);
        ASSERT_EQ(fuzzsupport::MutateEmbeddedClusters(bytes.data(), bytes.size(), bytes.size(), seed, nullptr),
                  package.size());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 64, package.begin()));
        EXPECT_TRUE(std::equal(bytes.end() - 32, bytes.end(), package.end() - 32));
        PClusterImage image;
        EXPECT_EQ(zodivtools::ReadClusterImage(bytes.data() + 64, cluster.size(), &image), Zodiv::PE_NOERR);
        changed += bytes != package;
    }
    EXPECT_GT(changed, 100u);
}

}  // namespace
