#pragma once
// The cloning suite: the engine once per process, and small helpers that
// place objects in clusters by hand.
#include <gtest/gtest.h>

#include "Engine/ZodivEngine.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"

namespace cloningtest {

class CloningTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(Zodiv::InitializeEngine(), Zodiv::PE_NOERR); }
};

// One default-constructed object of T in a list of its own.
template <class T>
T* Make(Zodiv::PCluster& cluster) {
    return static_cast<T*>(static_cast<Zodiv::PBase*>(
        cluster.createInstances(1, Zodiv::GetTypeDescriptor<T>(), 0)));
}

// A node placed by a world matrix of its own (or none), under the parent when given.
inline Zodiv::PScene::PNode* MakeNode(Zodiv::PCluster& cluster, const char* name, Zodiv::PScene::PNode* parent,
                                      bool withMatrix = true) {
    auto* node = Make<Zodiv::PScene::PNode>(cluster);
    node->setName(name);
    if (withMatrix) node->m_worldMatrix = Make<Zodiv::PWorldMatrix>(cluster);
    if (parent) {
        // Appended, so the children keep the order they were made in.
        if (!parent->m_firstChild) {
            parent->addChild(node);
        } else {
            Zodiv::PScene::PNode* last = parent->m_firstChild;
            while (last->m_next) last = last->m_next;
            parent->insertChildAfter(node, last);
        }
    }
    return node;
}

}  // namespace cloningtest
