// Clone histories (the null history and the remembering one), the cloning of
// world matrices through them, and the default clone filter.
#include "Cloning/ZodivCloneHistory.h"
#include "Cloning/ZodivCloneRecords.h"
#include "CloningTestSupport.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Serialization/ZodivAssetReference.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PCloning;
using cloningtest::Make;

using CloneHistory = cloningtest::CloningTest;

// One shared object stands in wherever no history is given, so callers need no null check. It
// drops what it is told to record; otherwise a clone made in one run could turn up in another.
TEST_F(CloneHistory, NullHistoryRemembersNothingAndIsShared) {
    PCloneHistoryBase& null = GetNullCloneHistory();
    EXPECT_EQ(&null, &GetNullCloneHistory());
    EXPECT_EQ(&HistoryOrNull(nullptr), &null);
    PWorldMatrix source, clone;
    null.record(&source, &clone, GetTypeDescriptor<PWorldMatrix>());
    EXPECT_EQ(null.findClone(&source), nullptr);
    EXPECT_EQ(null.getRecordCount(), nullptr);
}

// Objects are looked up by address, not by value. Recording the same source again changes nothing:
// after three calls the count is 2, and a still leads to cloneA, not to later.
TEST_F(CloneHistory, RememberingHistoryFindsByIdentityAndKeepsTheFirstClone) {
    PCloneHistory history;
    EXPECT_EQ(&HistoryOrNull(&history), &history);
    PWorldMatrix a, b, equalToA, cloneA, cloneB, later;
    history.record(&a, &cloneA, GetTypeDescriptor<PWorldMatrix>());
    history.record(&b, &cloneB, GetTypeDescriptor<PWorldMatrix>());
    history.record(&a, &later, GetTypeDescriptor<PWorldMatrix>());
    EXPECT_EQ(history.findClone(&a), &cloneA);
    EXPECT_EQ(history.findClone(&b), &cloneB);
    EXPECT_EQ(history.findClone(&equalToA), nullptr);  // same values, another object
    // The count comes back as a pointer-sized value, so it is compared with a number cast to a
    // pointer.
    EXPECT_EQ(history.getRecordCount(), reinterpret_cast<void*>(2));
    history.clear();
    EXPECT_EQ(history.findClone(&a), nullptr);
}

TEST_F(CloneHistory, ClassesAreReflectedWithTheirKinds) {
    PClassDescriptor* base = GetTypeDescriptor<PCloneHistoryBase>();
    PClassDescriptor* concrete = GetTypeDescriptor<PCloneHistory>();
    EXPECT_STREQ(base->getName(), "PCloneHistoryBase");
    EXPECT_STREQ(concrete->getName(), "PCloneHistory");
    EXPECT_EQ(base->getParent(), GetTypeDescriptor<PBase>());
    EXPECT_EQ(concrete->getParent(), base);
    EXPECT_NE(base->getFlags() & PClassDescriptor::FLAG_ABSTRACT, 0u);
    EXPECT_EQ(concrete->getFlags() & PClassDescriptor::FLAG_ABSTRACT, 0u);
    // The concrete class is not abstract, but it has no default constructor to offer, so
    // createInstances has to refuse it just as it refuses the abstract base.
    EXPECT_NE(concrete->getFlags() & PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR, 0u);
    // The engine's start-up completed both registrations, with no members.
    EXPECT_TRUE(base->membersRegistered());
    EXPECT_TRUE(concrete->membersRegistered());
    EXPECT_EQ(concrete->firstDataMember(), nullptr);
    // Nothing can be made through either class.
    PCluster cluster;
    EXPECT_EQ(cluster.createInstances(1, concrete, 0), nullptr);
    EXPECT_EQ(cluster.createInstances(1, base, 0), nullptr);
}

// Asks twice for the clone of the same source in three setups. Only a remembering history that is
// given a source may answer with the same matrix twice; the other two make a new one each time.
TEST_F(CloneHistory, CloneWorldMatrixReusesRecordsAndMakesIdentityMatrices) {
    PCluster cluster;
    PWorldMatrix source;
    source.setMatrix(Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(1, 2, 3)));
    struct Row {
        const char* name;
        bool remembering;
        bool withSource;
    };
    for (const Row& row : {Row{"null history", false, true}, Row{"remembering", true, true},
                           Row{"no source", true, false}}) {
        SCOPED_TRACE(row.name);
        PCloneHistory remembering;
        PCloneHistoryBase& history = row.remembering ? static_cast<PCloneHistoryBase&>(remembering)
                                                     : GetNullCloneHistory();
        PWorldMatrix* from = row.withSource ? &source : nullptr;
        PWorldMatrix* first = history.cloneWorldMatrix(from, &cluster);
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first, &source);
        // A fresh matrix is the identity, not a copy of the source.
        EXPECT_EQ(first->getMatrix4().getTranslation()[0], 0.0f);
        // Without a source there is no address to remember it by, so a second request must not
        // find the first matrix.
        PWorldMatrix* second = history.cloneWorldMatrix(from, &cluster);
        EXPECT_EQ(second == first, row.remembering && row.withSource);
        // In the first row the requests go to the null history, so the unused remembering one must
        // still count 0. In the last row it is used but has nothing to record.
        EXPECT_EQ(remembering.getRecordCount(), reinterpret_cast<void*>(row.remembering && row.withSource ? 1 : 0));
    }
}

// The filter answers true for copying and false for sharing. The two material sets differ only in
// that a registered asset reference names one of them, so the name decides.
TEST_F(CloneHistory, DefaultFilterCopiesNullAndUnnamedObjectsAndSharesNamedAssets) {
    PGeometry::PMaterialSet named, unnamed;
    PAssetReference reference("CloneHistoryTest/NamedSet", &named, GetTypeDescriptor<PGeometry::PMaterialSet>());
    ASSERT_TRUE(reference.isRegistered());
    PTypedObject object;
    EXPECT_TRUE(DefaultCloneFilter(object));
    // The class descriptor set next serves both objects; afterwards only the pointer changes.
    object.m_object = &unnamed;
    object.m_classDescriptor = GetTypeDescriptor<PGeometry::PMaterialSet>();
    EXPECT_TRUE(DefaultCloneFilter(object));
    object.m_object = &named;
    EXPECT_FALSE(DefaultCloneFilter(object));
    // With no filter given, the default one is used, compared here by its function address.
    EXPECT_EQ(FilterOrDefault(nullptr), &DefaultCloneFilter);
}

}  // namespace
