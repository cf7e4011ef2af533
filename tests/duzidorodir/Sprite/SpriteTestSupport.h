#pragma once
// The sprite suites: the engine once per process, and per test a window with
// a device and the render thread, since sizing a collection makes its
// instance data block's buffers.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../Rendering/RenderingTestWindow.h"
#include "Engine/ZodivEngine.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "Sprite/ZodivSpriteCollection.h"

namespace spritetest {

using namespace Zodiv;
using namespace Zodiv::PSprite;

// The objects of the first list of the class and their count.
template <class T>
T* FirstOf(PCluster& cluster, uint32_t* count = nullptr) {
    for (PInstanceList* list = cluster.firstInstanceList(); list; list = cluster.nextInstanceList(list)) {
        if (list->m_classDescriptor != GetTypeDescriptor<T>()) continue;
        if (count) *count = list->m_count;
        return static_cast<T*>(static_cast<PBase*>(list->m_firstObject));
    }
    return nullptr;
}

inline PResult LoadCluster(const std::vector<uint8_t>& file, std::unique_ptr<PCluster>& cluster) {
    cluster = std::make_unique<PCluster>();
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    return PSerialization::PBinary::LoadCluster(stream, *cluster);
}

class SpriteTest : public renderingtest::RenderingFixture {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(InitializeEngine(), PE_NOERR); }
    void SetUp() override {
        RenderingFixture::SetUp();
        ASSERT_EQ(PRendering::PRenderInterface::GetInstance().initializeFromWindow(&m_description), PE_NOERR);
        ASSERT_EQ(PRendering::PRenderThread::GetInstance().initialize(), PE_NOERR);
    }
};

// The records the block's current slot holds, read back through a staging copy.
inline std::vector<PSpriteAttributes> Uploaded(PSpriteCollection& collection) {
    std::vector<PSpriteAttributes> records;
    PGeometry::PDataBlockD3D11& block = collection.m_instanceSegment.m_vertexData[0];
    PGeometry::PDataBlockMapping mapping;
    EXPECT_EQ(block.mapForRead(block.m_currentBuffer, &mapping), PE_NOERR);
    if (mapping.m_pointer == nullptr) return records;
    const auto* first = static_cast<const PSpriteAttributes*>(mapping.m_pointer);
    records.assign(first, first + block.m_elementCount);
    EXPECT_EQ(block.unmapForRead(block.m_currentBuffer, &mapping), PE_NOERR);
    return records;
}

}  // namespace spritetest
