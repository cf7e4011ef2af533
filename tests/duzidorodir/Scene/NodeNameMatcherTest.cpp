// Binding names to the nodes of a subtree by their keys.
#include <gtest/gtest.h>

#include "Scene/ZodivNodeNameMatcher.h"
#include "Scene/ZodivSceneNode.h"
#include "SceneTestSupport.h"

namespace scenetest {
namespace {

using Zodiv::PNodeNameMatcher;
using Zodiv::PScene::PNode;

TEST(NodeNameMatcher, BindsKeysToTheFirstNodeInPreOrder) {
    // root "hips" > [spine > [arm, arm], leg]; a sibling of root is outside the subtree.
    PNode top, outside, root, spine, arm1, arm2, leg;
    root.setName("hips");
    spine.setName("spine");
    arm1.setName("arm");
    arm2.setName("arm");
    leg.setName("leg");
    outside.setName("tail");
    root.addChild(&leg);
    root.addChild(&spine);  // pre-order: hips, spine, arm1, arm2, leg
    spine.addChild(&arm2);
    spine.addChild(&arm1);
    top.addChild(&outside);
    top.addChild(&root);

    PNode sentinel;
    const char* names[] = {"arm#left", "leg", "arm", "#arm", nullptr, "tail", "hips", "Leg", "", "spine#"};
    PNode* results[10] = {};
    results[4] = &sentinel;  // a skipped name's slot is left as it was
    ASSERT_EQ(PNodeNameMatcher::match(&root, names, results, 10), Zodiv::PE_NOERR);

    EXPECT_EQ(results[0], &arm1);   // key "arm", the first arm in pre-order
    EXPECT_EQ(results[1], &leg);
    EXPECT_EQ(results[2], nullptr);  // repeats the key of names[0]
    EXPECT_EQ(results[3], nullptr);  // starts with "#"
    EXPECT_EQ(results[4], &sentinel);
    EXPECT_EQ(results[5], nullptr);  // outside the subtree
    EXPECT_EQ(results[6], &root);
    EXPECT_EQ(results[7], nullptr);  // case matters
    EXPECT_EQ(results[8], nullptr);  // an empty key matches no name
    EXPECT_EQ(results[9], &spine);   // an empty suffix still cuts the key
}

TEST(NodeNameMatcher, ManyNamesAndNodesWithoutNames) {
    PNode root;
    std::vector<PNode> nodes(40);
    std::vector<std::string> texts;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (i % 4 != 3) nodes[i].setName(("bone" + std::to_string(i)).c_str());
        root.addChild(&nodes[i]);
    }
    for (size_t i = 0; i < nodes.size(); ++i) texts.push_back("bone" + std::to_string(i) + "#channel");
    std::vector<const char*> names;
    for (const std::string& t : texts) names.push_back(t.c_str());
    std::vector<PNode*> results(names.size(), nullptr);
    ASSERT_EQ(PNodeNameMatcher::match(&root, names.data(), results.data(), uint32_t(names.size())), Zodiv::PE_NOERR);
    for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(results[i], i % 4 == 3 ? nullptr : &nodes[i]) << i;

    EXPECT_EQ(PNodeNameMatcher::match(&root, nullptr, nullptr, 0), Zodiv::PE_NOERR);
}

}  // namespace
}  // namespace scenetest
