/*
 * Runs each test between engine start and shutdown and gives it two ways to bring content in. A
 * cluster file held in memory is read and then resolved by load, after which objects can search
 * its instance lists by type. A modifier network goes from text through the parser to the
 * compiler. The fixture owns one cluster at a time, so load must come before objects.
 */
#pragma once
// What the dynamic-geometry suites share: the engine started, networks
// compiled from their text form, clusters loaded and finished, the engine's
// reports captured.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivModifierNetworkCompiler.h"
#include "ZodivPrint.h"

namespace dyngeotest {

// Collects what the engine prints while it lives.
struct CapturedOutput : Zodiv::PTTYCallback {
    // Remembers the callback it replaces and puts it back at the end, so nested captures must end
    // in reverse order.
    CapturedOutput() : m_previous(*GetCurrent()) { *GetCurrent() = this; }
    ~CapturedOutput() override { *GetCurrent() = m_previous; }
    void print(uint32_t, const char* text) override { m_text += text; }
    Zodiv::PTTYCallback* m_previous;
    std::string m_text;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Zodiv::InitializeEngine(), Zodiv::PE_NOERR); }
    void TearDown() override {
        // The cluster is destroyed while the engine is still running.
        m_cluster.reset();
        Zodiv::TerminateEngine();
    }

    // Loads and finishes the file into a fresh cluster.
    Zodiv::PResult load(const std::vector<uint8_t>& file) {
        // Replacing the cluster destroys the one before it, and pointers taken from that one
        // through objects become invalid.
        m_cluster = std::make_unique<Zodiv::PCluster>();
        Zodiv::PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        const Zodiv::PResult result = Zodiv::PSerialization::PBinary::LoadCluster(stream, *m_cluster);
        if (result != Zodiv::PE_NOERR) return result;
        Zodiv::PCluster* cluster = m_cluster.get();
        return Zodiv::PFramework::ResolveLoadedClusters(&cluster, 1);
    }
    // Matches the exact class descriptor, so lists of derived classes are not included. The
    // pointers belong to the cluster.
    template <class T>
    std::vector<T*> objects() const {
        std::vector<T*> found;
        for (Zodiv::PInstanceList* l = m_cluster->firstInstanceList(); l; l = m_cluster->nextInstanceList(l))
            if (l->m_classDescriptor == Zodiv::GetTypeDescriptor<T>())
                for (uint32_t i = 0; i < l->m_count; ++i) found.push_back(static_cast<T*>(l->objectAtIndex(i)));
        return found;
    }
    // A failed ASSERT leaves only this helper; the calling test goes on unless it checks for the
    // failure itself.
    void compile(zodivtools::PCompiledModifierNetwork& network, const std::string& text) {
        zodivtools::PModifierNetworkSource source;
        std::string error;
        ASSERT_TRUE(zodivtools::ParseModifierNetwork(text, &source, &error)) << error;
        ASSERT_EQ(network.compile(source, &error), Zodiv::PE_NOERR) << error;
    }

    std::unique_ptr<Zodiv::PCluster> m_cluster;
};

}  // namespace dyngeotest
