// Scene nodes: hierarchy edits, world matrices from local ones, name lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "SceneTestSupport.h"
#include "Serialization/ZodivCluster.h"

namespace scenetest {
namespace {

using Zodiv::PWorldMatrix;
using Zodiv::PScene::PNode;

// Keeps no state. The class start-up runs once, before the first test, because some tests create
// objects in a cluster and compare class descriptors.
class SceneNode : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartSceneClasses(); }
};

// Gives the children front to back by following the sibling links. It would not end on a list that
// loops, so the loop test below compares raw links first.
std::vector<PNode*> Children(const PNode& parent) {
    std::vector<PNode*> out;
    for (PNode* c = parent.getFirstChild(); c; c = c->getNextSibling()) out.push_back(c);
    return out;
}

TEST_F(SceneNode, ChildrenGoToTheFrontAndMoveBetweenParents) {
    PNode p, q, a, b, c;
    p.addChild(&a);
    p.addChild(&b);
    p.addChild(&c);
    // Each child goes in at the front, so adding a, b, c gives c, b, a.
    EXPECT_EQ(Children(p), (std::vector<PNode*>{&c, &b, &a}));

    q.addChild(&b);  // out of the middle of p's list
    EXPECT_EQ(Children(p), (std::vector<PNode*>{&c, &a}));
    EXPECT_EQ(Children(q), (std::vector<PNode*>{&b}));
    EXPECT_EQ(b.getParent(), &q);
    EXPECT_EQ(b.getNextSibling(), nullptr);

    // Not a child of q: nothing changes anywhere.
    q.removeChild(&a);
    EXPECT_EQ(a.getParent(), &p);
    EXPECT_EQ(Children(p), (std::vector<PNode*>{&c, &a}));
    EXPECT_EQ(Children(q), (std::vector<PNode*>{&b}));

    p.removeChild(&c);
    EXPECT_EQ(Children(p), (std::vector<PNode*>{&a}));
    EXPECT_EQ(c.getParent(), nullptr);
    // The sibling link must be cleared too: c stood before a, and a stale link would still lead
    // into p's list.
    EXPECT_EQ(c.getNextSibling(), nullptr);
}

// Taking the node itself or one of its ancestors as a child would close a loop
// in the parent chain; both ways of linking a child refuse it and change nothing.
TEST_F(SceneNode, ANodeRefusesItselfAndItsAncestorsAsChildren) {
    PNode root, middle, leaf, other;
    // A fixed order of nodes, so that two snapshots of the links can be compared entry by entry.
    PNode* const all[] = {&root, &middle, &leaf, &other};
    // The links of every node, read without walking them.
    auto links = [&] {
        // Three links for each of four nodes, 12 pointers. No link is followed, so the snapshot
        // ends even if a loop was made.
        std::vector<const PNode*> out;
        for (const PNode* n : all) out.insert(out.end(), {n->m_parent, n->m_firstChild, n->m_next});
        return out;
    };
    struct Row {
        const char* what;
        PNode* parent;
        PNode* child;
        bool insert;  // insertChildAfter(child, previous = the parent's first child)
    };
    const Row rows[] = {
        {"root to itself", &root, &root, false},       {"root under its leaf", &leaf, &root, false},
        {"middle under its leaf", &leaf, &middle, false}, {"leaf to itself", &leaf, &leaf, false},
        {"root after the leaf", &middle, &root, true},   {"middle after its own child", &middle, &middle, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Built anew for every row. Adding a node again moves it to the front, so middle's
        // children are leaf, other each time, whatever the row before did.
        root.addChild(&middle);
        middle.addChild(&other);
        middle.addChild(&leaf);  // root > middle > leaf, other
        // canTakeChild has to give the same answer as the linking calls, which are tried right
        // after it.
        EXPECT_FALSE(row.parent->canTakeChild(row.child));
        const std::vector<const PNode*> before = links();
        if (row.insert)
            row.parent->insertChildAfter(row.child, row.parent->getFirstChild());
        else
            row.parent->addChild(row.child);
        // An ASSERT, because the search on the next line might never return if a loop had been
        // made.
        ASSERT_EQ(links(), before);
        EXPECT_EQ(root.findChildNodeWithName("nowhere"), nullptr);
    }
    // Descendants and strangers are taken as before.
    EXPECT_TRUE(root.canTakeChild(&leaf));
    // leaf is a grandchild of root here, not an ancestor, so the move is allowed and takes it out
    // of middle's list.
    root.addChild(&leaf);
    EXPECT_EQ(leaf.getParent(), &root);
    EXPECT_EQ(Children(middle), (std::vector<PNode*>{&other}));
    PNode stranger;
    middle.insertChildAfter(&stranger, &other);
    EXPECT_EQ(Children(middle), (std::vector<PNode*>{&other, &stranger}));
}

TEST_F(SceneNode, DestroyingANodeLeavesItsParentAndFreesItsChildren) {
    PNode root, a, b;
    {
        PNode middle;
        root.addChild(&middle);
        middle.addChild(&a);
        middle.addChild(&b);
        // A value copy shares the links but must not cut the original's children loose.
        { PNode copy(middle); }
        // The copy has been destroyed by now. Had its destructor freed the children it pointed to,
        // a and b would have lost their parent here.
        EXPECT_EQ(a.getParent(), &middle);
        EXPECT_EQ(Children(middle), (std::vector<PNode*>{&b, &a}));
    }
    // middle has gone out of scope, and its destructor must have taken it out of root's list.
    EXPECT_EQ(root.getFirstChild(), nullptr);
    // Both links of each child are checked. b was followed by a, so its sibling link had to be
    // cleared along with the parent links.
    for (PNode* n : {&a, &b}) {
        EXPECT_EQ(n->getParent(), nullptr);
        EXPECT_EQ(n->getNextSibling(), nullptr);
    }
}

TEST_F(SceneNode, WorldMatrixOfARootIsItsLocalMatrixUnchanged) {
    PNode root, child;
    Matrix4 local = Placement(0.3f, Vector3(0, 1, 0), Vector3(1), Vector3(1, 2, 3));
    local.setRow(3, Vector4(0.5f, 0.25f, 0.125f, 2.0f));  // not affine
    root.setLocalMatrix(local);
    Matrix4 out;
    root.calculateWorldMatrix(&out);
    // No tolerance, and the odd fourth row counts too: without a parent nothing is multiplied, and
    // the local matrix is handed over whole.
    ExpectMatrixNear(out, local, 0.0f);

    root.addChild(&child);
    // With a parent the affine product is used, which gives the fourth row (0, 0, 0, 1) whatever
    // root's holds. The child's own local matrix is as constructed, so the translation is root's.
    child.calculateWorldMatrix(&out);
    EXPECT_EQ(out.getRow(3).getX(), 0.0f);
    EXPECT_EQ(out.getRow(3).getW(), 1.0f);
    ExpectVectorNear(out.getTranslation(), Vector3(1, 2, 3), 1e-6f);
}

TEST_F(SceneNode, WorldMatricesOfAChainAreTheProductsOfTheLocalMatrices) {
    PNode nodes[6];
    PWorldMatrix worlds[6];
    Matrix4 expected = Matrix4::identity();
    for (int i = 0; i < 6; ++i) {
        const Matrix4 local = Placement(0.4f * float(i + 1), Vector3(1, float(i), 2),
                                        Vector3(1.0f + 0.1f * float(i), 1, 0.5f), Vector3(float(i), -1, 2));
        nodes[i].setLocalMatrix(local);
        nodes[i].setLocalToWorldMatrix(&worlds[i]);
        // Linked before updateWorldMatrix, since the node's place depends on its parents. Each
        // step adds one matrix on the right: world 2 is L0 * L1 * L2.
        if (i > 0) nodes[i - 1].addChild(&nodes[i]);
        expected = expected * local;
        nodes[i].updateWorldMatrix();
        ExpectMatrixNear(worlds[i].getMatrix4(), expected, 1e-4f);
    }
    // A node without a world-matrix object computes nothing and breaks nothing.
    PNode loose;
    loose.updateWorldMatrix();
}

// The update's product is the one of AffineMultiply step by step, to the
// last bit: nodes hold what other code computes from the same matrices.
TEST_F(SceneNode, WorldMatricesAreTheStepwiseAffineProductsBitForBit) {
    PNode nodes[5];
    PWorldMatrix worlds[5];
    for (int i = 0; i < 5; ++i) {
        Matrix4 local = Placement(0.7f * float(i) - 1.1f, Vector3(0.3f, 1, float(i) - 2),
                                  Vector3(1.5f - 0.2f * float(i), 0.75f, 1.25f), Vector3(3.5f * float(i), -7.25f, 0.1f));
        // Fourth rows that are not (0, 0, 0, 1), and a negative zero, must change nothing.
        local.setRow(3, Vector4(0.5f * float(i), -0.0f, 9.0f, 3.0f));
        nodes[i].setLocalMatrix(local);
        nodes[i].setLocalToWorldMatrix(&worlds[i]);
        if (i > 0) nodes[i - 1].addChild(&nodes[i]);
    }
    for (int i = 0; i < 5; ++i) {
        // Starts at the node and multiplies by parent, grandparent and so on from the left.
        // Rounding makes float products depend on the grouping, so going down from the root could
        // differ in the last bits.
        Matrix4 expected = nodes[i].getLocalMatrix();
        for (const PNode* a = nodes[i].getParent(); a; a = a->getParent())
            ::AffineMultiply(&a->getLocalMatrix(), &expected, &expected);
        Matrix4 out;
        nodes[i].calculateWorldMatrix(&out);
        // Compared as bytes, because == takes 0.0 and -0.0 for equal and would let a changed sign
        // through.
        EXPECT_EQ(std::memcmp(out.m_elements, expected.m_elements, sizeof(expected.m_elements)), 0) << "node " << i;

        nodes[i].updateWorldMatrix();
        // The world-matrix object stores the packed form, so the expected product is packed the
        // same way before its bytes are compared.
        Zodiv::PMatrix4x3 packed;
        ::Matrix4ToMatrix4x3(&packed, &expected);
        EXPECT_EQ(std::memcmp(worlds[i].m_matrix.m_elements, packed.m_elements, sizeof(packed.m_elements)), 0)
            << "node " << i;
    }
}

TEST_F(SceneNode, SetMatricesForWorldMatrixPlacesTheNode) {
    const Matrix4 parentLocal = Placement(0.7f, Vector3(0, 0, 1), Vector3(2, 1, 1), Vector3(5, 0, 0));
    const Matrix4 wanted = Placement(-1.1f, Vector3(1, 1, 0), Vector3(1), Vector3(-3, 4, 8));
    // The parent's placement can come from its world-matrix object or be worked out from the local
    // matrices up to the grandparent. Both ways must place the child alike.
    for (bool parentHasWorldMatrix : {false, true}) {
        PNode grandparent, parent, child;
        PWorldMatrix parentWorld, childWorld;
        grandparent.setLocalMatrix(Matrix4::translation(Vector3(0, 10, 0)));
        parent.setLocalMatrix(parentLocal);
        grandparent.addChild(&parent);
        parent.addChild(&child);
        child.setLocalToWorldMatrix(&childWorld);
        if (parentHasWorldMatrix) {
            parent.setLocalToWorldMatrix(&parentWorld);
            // Needed before the call below: until it is updated, the parent's world matrix is
            // still the identity and not its real placement.
            parent.updateWorldMatrix();
        }
        child.setMatricesForWorldMatrix(wanted);
        Matrix4 out;
        child.calculateWorldMatrix(&out);
        // Worked out again from the new local matrix through both parents, so it gets more
        // tolerance than the child's stored world matrix on the next line.
        ExpectMatrixNear(out, wanted, 1e-4f, parentHasWorldMatrix ? "with" : "without");
        ExpectMatrixNear(childWorld.getMatrix4(), wanted, 1e-6f);
    }
    PNode root;
    root.setMatricesForWorldMatrix(wanted);
    // Without a parent the wanted matrix becomes the local one as it is, hence the tolerance of 0.
    ExpectMatrixNear(root.getLocalMatrix(), wanted, 0.0f);
}

TEST_F(SceneNode, FindChildNodeWithNameSearchesTheSubtreeAndKeepsTheLastMatch) {
    PNode root, a, b, a1, outside;
    root.setName("hand");
    a.setName("finger");
    b.setName("hand");
    a1.setName("nail");
    outside.setName("nail");
    root.addChild(&b);
    root.addChild(&a);  // pre-order: root, a, a1, b
    a.addChild(&a1);
    PNode top;
    top.addChild(&outside);
    top.addChild(&root);  // root's sibling `outside` is not in its subtree

    // root is called "hand" as well, but b comes later in pre-order and the last match wins.
    EXPECT_EQ(root.findChildNodeWithName("hand"), &b);
    // The node the search starts from counts as part of its subtree. The search does not go
    // upwards, so a1 does not find its parent "finger" below.
    EXPECT_EQ(a.findChildNodeWithName("finger"), &a);
    EXPECT_EQ(root.findChildNodeWithName("nail"), &a1);
    EXPECT_EQ(a1.findChildNodeWithName("finger"), nullptr);
    EXPECT_EQ(root.findChildNodeWithName("Hand"), nullptr);  // case matters
    EXPECT_EQ(root.findChildNodeWithName(""), nullptr);
    EXPECT_EQ(root.findChildNodeWithName(nullptr), nullptr);

    // A node without a name never matches; names are owned copies.
    char text[] = "finger";
    a1.setName(text);
    // Changes the caller's buffer after setName; the node's name must not follow it.
    text[0] = 'x';
    EXPECT_STREQ(a1.getName().text(), "finger");
    EXPECT_TRUE(a1.getName().isOwned());
    a1.setName(nullptr);
    EXPECT_EQ(a1.getName().text(), nullptr);
    // While a1 was called "finger" too, it came after a in pre-order. With its name removed, a is
    // the only match left.
    EXPECT_EQ(root.findChildNodeWithName("finger"), &a);
}

TEST_F(SceneNode, FindNodeForWorldMatrixVisitsLiveNodesOfTheCluster) {
    Zodiv::PCluster cluster;
    PWorldMatrix* worlds = static_cast<PWorldMatrix*>(
        cluster.createInstances(2, Zodiv::GetTypeDescriptor<PWorldMatrix>(), 0));
    PNode* nodes = static_cast<PNode*>(cluster.createInstances(3, Zodiv::GetTypeDescriptor<PNode>(), 0));
    ASSERT_TRUE(worlds && nodes);
    // Two nodes share one world matrix, so the look-up has to choose, and it gives the first in
    // list order. nodes[0] has no world matrix and is passed over.
    nodes[1].setLocalToWorldMatrix(&worlds[0]);
    nodes[2].setLocalToWorldMatrix(&worlds[0]);
    EXPECT_EQ(PNode::FindNodeForWorldMatrix(&cluster, &worlds[0]), &nodes[1]);
    EXPECT_EQ(PNode::FindNodeForWorldMatrix(&cluster, &worlds[1]), nullptr);
    // After its release nodes[1] must no longer be found, although its slot still stands before
    // nodes[2] in the list.
    ASSERT_EQ(cluster.releaseObject(&nodes[1]), Zodiv::PE_NOERR);
    EXPECT_EQ(PNode::FindNodeForWorldMatrix(&cluster, &worlds[0]), &nodes[2]);
}

TEST_F(SceneNode, TypedObjectsGiveNodesOnlyForNodeClasses) {
    PNode node;
    PWorldMatrix world;
    // asNode goes by the class descriptor: the same kind of object pointer gives null when the
    // descriptor is PWorldMatrix. A typed object made without arguments holds no object and the
    // descriptor of PBase.
    EXPECT_EQ((Zodiv::PTypedObject{{}, &node, Zodiv::GetTypeDescriptor<PNode>()}.asNode()), &node);
    EXPECT_EQ((Zodiv::PTypedObject{{}, &world, Zodiv::GetTypeDescriptor<PWorldMatrix>()}.asNode()), nullptr);
    EXPECT_EQ(Zodiv::PTypedObject().asNode(), nullptr);
    EXPECT_EQ(Zodiv::PTypedObject().m_classDescriptor, Zodiv::GetTypeDescriptor<Zodiv::PBase>());
}

TEST_F(SceneNode, WorldMatrixPacksAndLooksAtATarget) {
    PWorldMatrix world;
    ExpectMatrixNear(world.getMatrix4(), Matrix4::identity(), 0.0f);
    Matrix4 m = Placement(0.9f, Vector3(1, 2, 3), Vector3(1, 2, 3), Vector3(4, 5, 6));
    // A fourth row that the packed form has no room for; it must read back as (0, 0, 0, 1).
    m.setRow(3, Vector4(7, 7, 7, 7));
    world.setMatrix(m);
    Matrix4 affine = m;
    affine.setRow(3, Vector4(0, 0, 0, 1));
    ExpectMatrixNear(world.getMatrix4(), affine, 0.0f);
    EXPECT_EQ(world.getMatrix().m_elements[3], m.m_elements[0]);  // x axis spread over the w lanes

    PWorldMatrix eye, target;
    eye.setMatrix(Matrix4::translation(Vector3(0, 0, 5)));
    target.setMatrix(Matrix4::translation(Vector3(5, 0, 5)));
    // The target lies along +x, and the frame looks down its own -z, so z becomes (-1, 0, 0). With
    // y staying (0, 1, 0), x is y cross z, which is (0, 0, 1). The eye's position must not change.
    eye.lookAtWorldMatrix(&target);
    const Matrix4 frame = eye.getMatrix4();
    ExpectVectorNear(frame.getCol2().getXYZ(), Vector3(-1, 0, 0), 1e-6f);  // looks down -z at the target
    ExpectVectorNear(frame.getCol1().getXYZ(), Vector3(0, 1, 0), 1e-6f);
    ExpectVectorNear(frame.getCol0().getXYZ(), Vector3(0, 0, 1), 1e-6f);
    ExpectVectorNear(frame.getTranslation(), Vector3(0, 0, 5), 0.0f);
}

}  // namespace
}  // namespace scenetest
