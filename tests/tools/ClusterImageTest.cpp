// Cluster files taken apart and written again (ZodivClusterImage.h): the
// writer's files come back byte for byte, a cut file is refused, and a link
// changed in the image is the link the loader then makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "TestSupport.h"
#include "ZodivClusterImage.h"
#include "ZodivClusterSamples.h"

namespace {

using namespace Zodiv;
using zodivtools::PClusterImage;

TEST(ClusterImage, TheWritersFilesComeBackByteForByte) {
    for (const auto& [name, file] : zodivtools::samples::SeedFiles()) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(file.empty());
        PClusterImage image;
        const PResult result = zodivtools::ReadClusterImage(file.data(), file.size(), &image);
        // Only this machine's byte order is taken apart.
        if (name.find("swapped") != std::string::npos) {
            EXPECT_EQ(result, PE_CORRUPT);
            continue;
        }
        ASSERT_EQ(result, PE_NOERR);
        std::vector<uint8_t> again;
        zodivtools::WriteClusterImage(image, again);
        EXPECT_EQ(again, file);
    }
}

TEST(ClusterImage, AFileCutAnywhereIsRefused) {
    const std::vector<uint8_t> file = zodivtools::samples::RichFile(false);
    ASSERT_FALSE(file.empty());
    for (size_t size = 0; size < file.size(); ++size) {
        PClusterImage image;
        EXPECT_EQ(zodivtools::ReadClusterImage(file.data(), size, &image), PE_CORRUPT) << size;
    }
}

TEST(ClusterImage, ALinkMovedInTheImageIsTheLinkTheLoaderMakes) {
    using zodivtools::samples::PLeaf;
    const std::vector<uint8_t> file = zodivtools::samples::RichFile(false);
    PClusterImage image;
    ASSERT_EQ(zodivtools::ReadClusterImage(file.data(), file.size(), &image), PE_NOERR);
    // The first leaf's m_next names the second leaf; it now names the first.
    ASSERT_FALSE(image.m_lists.empty());
    ASSERT_EQ(image.m_lists[0].m_pointers.size(), 1u);
    PClusterImage::PPointerFixup& link = image.m_lists[0].m_pointers[0];
    ASSERT_EQ(link.m_targetObjectIndex, 1u);
    link.m_targetObjectIndex = 0;
    std::vector<uint8_t> moved;
    zodivtools::WriteClusterImage(image, moved);

    testsupport::CapturedOutput output;  // the older shape in the file is reported as it converts
    PCluster cluster;
    PSerialization::PStreamReaderMemory stream(moved.data(), uint32_t(moved.size()));
    ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, cluster), PE_NOERR);
    stream.close();
    const PLeaf* leaves = nullptr;
    for (PInstanceList* l = cluster.firstInstanceList(); l && !leaves; l = cluster.nextInstanceList(l))
        if (l->m_classDescriptor == GetTypeDescriptor<PLeaf>() && l->m_count == 2)
            leaves = static_cast<const PLeaf*>(static_cast<PBase*>(l->objectAtIndex(0)));
    ASSERT_NE(leaves, nullptr);
    EXPECT_EQ(leaves[0].m_next, &leaves[0]);
}

}  // namespace
