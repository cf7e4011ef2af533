#pragma once
// The gameplay suites: the engine once per process (its gameplay module
// registers the classes), a script context per test, and clusters written
// by the gameplay writer loaded back from memory.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "ScriptTestSupport.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "TestSupport.h"

namespace gameplaytest {

// The objects of the first list of the class (through its reflected base) and their count.
template <class T>
T* FirstOf(Zodiv::PCluster& cluster, uint32_t* count = nullptr) {
    for (Zodiv::PInstanceList* list = cluster.firstInstanceList(); list; list = cluster.nextInstanceList(list)) {
        if (list->m_classDescriptor != Zodiv::GetTypeDescriptor<T>()) continue;
        if (count) *count = list->m_count;
        return static_cast<T*>(static_cast<Zodiv::PBase*>(list->m_firstObject));
    }
    return nullptr;
}

inline Zodiv::PResult LoadCluster(const std::vector<uint8_t>& file, std::unique_ptr<Zodiv::PCluster>& cluster) {
    cluster = std::make_unique<Zodiv::PCluster>();
    Zodiv::PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    return Zodiv::PSerialization::PBinary::LoadCluster(stream, *cluster);
}

class GameplayTest : public ::testing::Test, protected testsupport::ScriptContext {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(Zodiv::InitializeEngine(), Zodiv::PE_NOERR); }
    void SetUp() override {
        ASSERT_NE(openScriptContext(), nullptr);
        m_output.take();
    }
    void TearDown() override { closeScriptContext(); }

    testsupport::CapturedOutput m_output;
};

// Both byte orders of every written cluster.
class GameplayClusterTest : public GameplayTest, public ::testing::WithParamInterface<bool> {};

}  // namespace gameplaytest
