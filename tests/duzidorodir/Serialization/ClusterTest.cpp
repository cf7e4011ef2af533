// Clusters and instance lists: creation, release, pools, absorbing, the
// memory block of an in-place load and the order of destruction.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Serialization/ZodivCluster.h"
#include "TestSupport.h"
#include "ZodivClassDescriptorDynamic.h"
#include "ZodivNamespace.h"

namespace clustertest {

using namespace Zodiv;

struct PCounted : PBase {
    ZODIV_CLASS(PCounted);
    static int s_destroyed;
    ~PCounted() { ++s_destroyed; }
    uint64_t m_value = 7;
    uint32_t m_tag = 3;
};
int PCounted::s_destroyed = 0;

ZODIV_CONCRETE_CLASS(PCounted, PBase) {
    ZODIV_MEMBER(m_value);
    ZODIV_MEMBER(m_tag);
}

struct PAbstractPart : PBase {
    ZODIV_CLASS(PAbstractPart);
    virtual ~PAbstractPart() = default;
    virtual void run() = 0;
};
ZODIV_ABSTRACT_CLASS(PAbstractPart, PBase) {}

struct PPlaced : PBase {
    ZODIV_CLASS(PPlaced);
    uint32_t m_where = 0;
};
ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PPlaced, PBase, nullptr, nullptr) { ZODIV_MEMBER(m_where); }

struct PTable : PBase {
    ZODIV_CLASS(PTable);
    uint32_t m_rows = 0;
};
ZODIV_CONCRETE_CLASS(PTable, PBase) {
    ZODIV_MEMBER(m_rows);
    zodivClass->setFlags(zodivClass->getFlags() | PClassDescriptor::FLAG_HEADER);
}

// Four bytes: a slot too small to hold the free chain's 8-byte link.
struct PSmallCounted : PBase {
    ZODIV_CLASS(PSmallCounted);
    static int s_destroyed;
    ~PSmallCounted() { ++s_destroyed; }
    uint32_t m_value = 5;
};
int PSmallCounted::s_destroyed = 0;
ZODIV_CONCRETE_CLASS(PSmallCounted, PBase) { ZODIV_MEMBER(m_value); }

// Its kind refuses to build the object after a set number: the objects
// built before it are destroyed, as a constructor that fails part-way would.
struct PRefusedLater : PBase {
    ZODIV_CLASS(PRefusedLater);
    static int s_built, s_destroyed, s_refuseAfter;
    PRefusedLater() { ++s_built; }
    ~PRefusedLater() { ++s_destroyed; }
    uint32_t m_value = 9;
};
int PRefusedLater::s_built = 0;
int PRefusedLater::s_destroyed = 0;
int PRefusedLater::s_refuseAfter = -1;

}  // namespace clustertest

namespace Zodiv {
// Without a default image, as a stored class whose image could not be built:
// each object is built by the kind's constructor, which may refuse.
template <class T>
class PClassDescriptorRefusingLater final : public PClassDescriptorConcrete<T> {
public:
    PClassDescriptorRefusingLater(const char* name, PClassDescriptor* parent, int32_t offsetFromParent,
                                  PRegisterMembersFunction registerFunction)
        : PClassDescriptorConcrete<T>(name, parent, offsetFromParent, registerFunction) {
        this->setDefaultBuffer(nullptr);
    }
    bool constructInPlace(void* blockStart) const override {
        if (T::s_refuseAfter >= 0 && T::s_built >= T::s_refuseAfter) return false;
        return PClassDescriptorConcrete<T>::constructInPlace(blockStart);
    }
};
}  // namespace Zodiv

namespace clustertest {

ZODIV_DEFINE_CLASS(PClassDescriptorRefusingLater, PRefusedLater, "PRefusedLater", PBase) { ZODIV_MEMBER(m_value); }

PClassDescriptor* Counted() {
    PClassDescriptor* c = GetTypeDescriptor<PCounted>();
    c->ensureImagesBuilt();
    return c;
}

uint32_t ListCount(const PCluster& cluster) {
    uint32_t n = 0;
    for (PInstanceList* l = cluster.firstInstanceList(); l; l = cluster.nextInstanceList(l)) ++n;
    return n;
}

TEST(Cluster, CreationRefusesAbstractAndUnconstructibleClasses) {
    testsupport::CapturedOutput output;
    PCluster cluster;
    EXPECT_EQ(cluster.getState(), 3u);
    PTypedObject none = cluster.create(GetTypeDescriptor<PAbstractPart>());
    EXPECT_EQ(none.m_object, nullptr);
    EXPECT_EQ(none.m_classDescriptor, GetTypeDescriptor<PBase>());
    EXPECT_NE(output.take().find("Class 'PAbstractPart' is abstract and an instance list cannot be allocated\n"),
              std::string::npos);
    EXPECT_EQ(cluster.create(GetTypeDescriptor<PPlaced>()).m_object, nullptr);
    EXPECT_NE(output.take().find("Class 'PPlaced' has no default constructor and cannot be allocated with "
                                 "PCluster::create()\n"),
              std::string::npos);
    EXPECT_EQ(cluster.createInstances(0, Counted(), 0), nullptr);
    EXPECT_EQ(ListCount(cluster), 0u);
}

TEST(Cluster, AListRefusedPartWayDestroysTheObjectsBuiltBeforeTheRefusal) {
    PClassDescriptor* refused = GetTypeDescriptor<PRefusedLater>();
    refused->ensureImagesBuilt();
    PCluster cluster;
    for (const int builtFirst : {0, 1, 3}) {
        SCOPED_TRACE(builtFirst);
        PRefusedLater::s_built = PRefusedLater::s_destroyed = 0;
        PRefusedLater::s_refuseAfter = builtFirst;
        EXPECT_EQ(cluster.createInstances(5, refused, 0), nullptr);
        EXPECT_EQ(PRefusedLater::s_built, builtFirst);
        EXPECT_EQ(PRefusedLater::s_destroyed, builtFirst) << "every object built is destroyed, none twice";
        EXPECT_EQ(ListCount(cluster), 0u);
    }
    PRefusedLater::s_refuseAfter = -1;
    PRefusedLater::s_built = PRefusedLater::s_destroyed = 0;
    ASSERT_NE(cluster.createInstances(2, refused, 0), nullptr);
    cluster.destroyAllInstanceLists();
    EXPECT_EQ(PRefusedLater::s_destroyed, 2);
}

TEST(Cluster, ObjectsAreConstructedReleasedAndDestroyedOnce) {
    Counted();  // build the images first: that destroys probe objects
    PCounted::s_destroyed = 0;
    {
        PCluster cluster;
        PTypedObject one = cluster.create(Counted());
        ASSERT_NE(one.m_object, nullptr);
        EXPECT_EQ(one.m_classDescriptor, Counted());
        PCounted* many = static_cast<PCounted*>(cluster.createInstances(3, Counted(), 16));
        ASSERT_NE(many, nullptr);
        EXPECT_EQ(many[2].m_value, 7u);
        PInstanceList* last = cluster.nextInstanceList(cluster.firstInstanceList());
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->m_extraBytes, 16u);

        EXPECT_EQ(cluster.deleteObject(nullptr), PE_NULL_POINTER);
        EXPECT_EQ(cluster.releaseObject(&many[1]), PE_NOERR);
        EXPECT_EQ(PCounted::s_destroyed, 1);
        EXPECT_EQ(cluster.releaseObject(&many[1]), PE_DUPLICATE);
        EXPECT_EQ(cluster.releaseObject(reinterpret_cast<uint8_t*>(&many[0]) + 4), PE_WRONG_TYPE);
        static PCounted outside;
        EXPECT_EQ(cluster.releaseObject(&outside), PE_NOT_FOUND);
        EXPECT_EQ(PCounted::s_destroyed, 1);

        // The last object of a list with its own storage takes the list with it.
        EXPECT_EQ(ListCount(cluster), 2u);
        EXPECT_EQ(cluster.deleteObject(one.m_object), PE_NOERR);
        EXPECT_EQ(ListCount(cluster), 1u);
        EXPECT_EQ(PCounted::s_destroyed, 2);
    }
    EXPECT_EQ(PCounted::s_destroyed, 4);  // the two live ones of the list of three
}

// Releasing one object of a class smaller than a link must not write the link
// over its neighbour or past the list: only a list's one object is released.
TEST(Cluster, SlotsSmallerThanALinkAreNeverChained) {
    PClassDescriptor* small = GetTypeDescriptor<PSmallCounted>();
    small->ensureImagesBuilt();
    PSmallCounted::s_destroyed = 0;
    {
        PCluster cluster;
        auto* three = static_cast<PSmallCounted*>(cluster.createInstances(3, small, 0));
        ASSERT_NE(three, nullptr);
        for (uint32_t i = 0; i < 3; ++i) three[i].m_value = 10 + i;
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(cluster.releaseObject(&three[i]), PE_WRONG_TYPE);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(three[i].m_value, 10 + i);
        EXPECT_EQ(PSmallCounted::s_destroyed, 0);

        // One object alone goes, and its list with it.
        PTypedObject one = cluster.create(small);
        ASSERT_NE(one.m_object, nullptr);
        EXPECT_EQ(ListCount(cluster), 2u);
        EXPECT_EQ(cluster.deleteObject(one.m_object), PE_NOERR);
        EXPECT_EQ(PSmallCounted::s_destroyed, 1);
        EXPECT_EQ(ListCount(cluster), 1u);
    }
    EXPECT_EQ(PSmallCounted::s_destroyed, 4);

    // In a memory block the emptied list stays, with no object left in it.
    PSmallCounted::s_destroyed = 0;
    {
        PCluster cluster;
        ASSERT_EQ(cluster.reserveMemoryBlock(64, 4, 1), PE_NOERR);
        auto* kept = static_cast<PSmallCounted*>(cluster.createInstances(1, small, 0));
        ASSERT_NE(kept, nullptr);
        PInstanceList* list = cluster.firstInstanceList();
        ASSERT_TRUE(cluster.isInMemoryBlock(list->m_storage));
        EXPECT_EQ(cluster.releaseObject(kept), PE_NOERR);
        EXPECT_EQ(cluster.firstInstanceList(), list);
        EXPECT_EQ(list->objectAtIndex(0), nullptr);
        EXPECT_EQ(cluster.releaseObject(kept), PE_DUPLICATE);
        EXPECT_EQ(PSmallCounted::s_destroyed, 1);
    }
    EXPECT_EQ(PSmallCounted::s_destroyed, 1);
}

TEST(Cluster, InPlaceListsStayWhenEmptied) {
    PCluster cluster;
    EXPECT_EQ(cluster.reserveMemoryBlock(0, 0, 1), PE_INVALID);
    EXPECT_EQ(cluster.reserveMemoryBlock(8, 16, 1), PE_INVALID);
    ASSERT_EQ(cluster.reserveMemoryBlock(256, 16, 2), PE_NOERR);  // room for one object
    EXPECT_EQ(cluster.reserveMemoryBlock(256, 256, 2), PE_SET_ONCE);
    void* object = cluster.createInstances(1, Counted(), 0);
    ASSERT_NE(object, nullptr);
    PInstanceList* list = cluster.firstInstanceList();
    EXPECT_TRUE(cluster.isInMemoryBlock(list->m_storage));
    EXPECT_FALSE(list->m_ownsStorage);
    EXPECT_EQ(cluster.releaseObject(object), PE_NOERR);
    EXPECT_EQ(cluster.firstInstanceList(), list);  // kept, empty
    EXPECT_EQ(list->m_liveCount, 0u);
    // A block that is full makes lists take storage of their own.
    EXPECT_EQ(cluster.carve(1, 1), nullptr);
    PInstanceList* own = cluster.allocateInstanceList(2, Counted(), 0);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->m_ownsStorage);
    own->m_objectsLive = 0;  // never constructed
}

TEST(Cluster, PooledSlotsChainInAddressOrder) {
    PCluster cluster;
    EXPECT_EQ(cluster.allocatePooledInstanceList(0, Counted()), nullptr);
    PInstanceList* list = cluster.allocatePooledInstanceList(3, Counted());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_liveCount, 0u);
    EXPECT_EQ(list->objectAtIndex(0), nullptr);
    void* objects[3];
    for (void*& o : objects) ASSERT_NE(o = cluster.allocateObject(Counted(), 4), nullptr);
    EXPECT_EQ(ListCount(cluster), 1u);
    EXPECT_EQ(objects[1], list->objectAtIndex(1));
    EXPECT_EQ(list->releaseObject(objects[2]), PE_NOERR);
    EXPECT_EQ(list->releaseObject(objects[0]), PE_NOERR);
    EXPECT_EQ(list->firstFreeSlot(), list->slot(0));
    EXPECT_EQ(PInstanceList::NextFreeSlot(list->slot(0)), list->slot(2));
    EXPECT_EQ(cluster.allocateObject(Counted(), 4), objects[0]);
    EXPECT_EQ(cluster.allocateObject(Counted(), 4), objects[2]);
    // Full: a new pooled list of the given size.
    ASSERT_NE(cluster.allocateObject(Counted(), 4), nullptr);
    EXPECT_EQ(ListCount(cluster), 2u);
    EXPECT_EQ(cluster.allocateObject(GetTypeDescriptor<PTable>(), 0), nullptr);  // no list, none made
}

TEST(Cluster, HeaderClassListsHoldOneObject) {
    PCluster cluster;
    GetTypeDescriptor<PTable>()->ensureImagesBuilt();
    EXPECT_EQ(cluster.createInstances(2, GetTypeDescriptor<PTable>(), 0), nullptr);
    EXPECT_NE(cluster.createInstances(1, GetTypeDescriptor<PTable>(), 64), nullptr);
}

TEST(Cluster, AbsorbingMovesEverything) {
    Counted();  // build the images first: that destroys probe objects
    PCounted::s_destroyed = 0;
    PCluster keeper;
    PCounted* kept;
    {
        auto other = std::make_unique<PCluster>();
        ASSERT_EQ(other->reserveMemoryBlock(64, 64, 1), PE_NOERR);
        kept = static_cast<PCounted*>(other->createInstances(2, Counted(), 0));
        ASSERT_NE(other->createInstances(1, Counted(), 0), nullptr);
        keeper.absorb(other.get());
        EXPECT_EQ(other->firstInstanceList(), nullptr);
        EXPECT_EQ(other->m_memoryBlocks, nullptr);
    }
    EXPECT_EQ(PCounted::s_destroyed, 0);
    EXPECT_EQ(ListCount(keeper), 2u);
    EXPECT_EQ(keeper.firstInstanceList()->m_cluster, &keeper);
    EXPECT_TRUE(keeper.isInMemoryBlock(kept));
    EXPECT_EQ(kept[1].m_value, 7u);
    keeper.deleteInstancesOfType(Counted());
    EXPECT_EQ(PCounted::s_destroyed, 3);
    EXPECT_EQ(ListCount(keeper), 0u);
}

// The classes the other cluster built at load time come along with its
// objects: they outlive the absorbed cluster and go with the absorbing one.
TEST(Cluster, AbsorbingTakesTheClassesBuiltAtLoadTime) {
    Counted();  // build the images first: that destroys probe objects
    PCounted::s_destroyed = 0;
    PCluster keeper;
    PClassDescriptorDynamic* grown;
    {
        auto other = std::make_unique<PCluster>();
        grown = new PClassDescriptorDynamic(other.get(), "PGrownCountedT", Counted());
        grown->completeRegistration();
        ASSERT_NE(CreateDynamicDataMember(grown, "m_extra", GetTypeDescriptor<uint32_t>(), 0, nullptr), nullptr);
        ASSERT_NE(other->createInstances(2, grown, 0), nullptr);
        keeper.absorb(other.get());
        EXPECT_EQ(other->getClassDescriptor("PGrownCountedT"), nullptr);
    }
    EXPECT_EQ(keeper.getClassDescriptor("PGrownCountedT"), grown);
    EXPECT_EQ(grown->getNamespace(), &keeper);
    EXPECT_EQ(PNamespace::GetGlobalNamespace()->getClassDescriptor("PGrownCountedT"), grown);
    ASSERT_EQ(ListCount(keeper), 1u);
    EXPECT_EQ(keeper.firstInstanceList()->m_classDescriptor, grown);
    EXPECT_STREQ(keeper.firstInstanceList()->m_classDescriptor->m_name, "PGrownCountedT");
    EXPECT_NE(keeper.createInstances(1, grown, 0), nullptr);
    keeper.deleteInstancesOfType(grown);
    EXPECT_EQ(PCounted::s_destroyed, 3);
}

TEST(Cluster, ChildClustersGoWithTheirParent) {
    Counted();  // build the images first: that destroys probe objects
    PCounted::s_destroyed = 0;
    {
        PCluster parent;
        PCluster* child = new PCluster;
        child->createInstances(2, Counted(), 0);
        parent.setChild(child);
        parent.createInstances(1, Counted(), 0);
    }
    EXPECT_EQ(PCounted::s_destroyed, 3);
}

}  // namespace clustertest
