// Entities, components, the entity index, and the instance and name components.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "Scene/ZodivEntityComponents.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "SceneTestSupport.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Serialization/ZodivCluster.h"
#include "TestSupport.h"
#include "ZodivClassDescriptorDynamic.h"

namespace scenetest {

using namespace Zodiv;

// Component classes on one line of inheritance, and one beside them.
struct PBaseComponentT : PComponent {
    ZODIV_CLASS(PBaseComponentT);
    PBaseComponentT() : PComponent(GetTypeDescriptor<PBaseComponentT>()) {}
    // Lets a derived class hand its own descriptor through, so that the component's type names the
    // class really built and not this base.
    explicit PBaseComponentT(PClassDescriptor* type) : PComponent(type) {}
};
struct PDerivedComponentT : PBaseComponentT {
    ZODIV_CLASS(PDerivedComponentT);
    // Goes through the base's second constructor; the default one would record PBaseComponentT as
    // the type.
    PDerivedComponentT() : PBaseComponentT(GetTypeDescriptor<PDerivedComponentT>()) {}
};
struct POtherComponentT : PComponent {
    ZODIV_CLASS(POtherComponentT);
    // Shares only PComponent with the two classes above, so it can stand on the same entity as
    // either of them.
    POtherComponentT() : PComponent(GetTypeDescriptor<POtherComponentT>()) {}
};
ZODIV_CONCRETE_CLASS(PBaseComponentT, PComponent) {}
ZODIV_CONCRETE_CLASS(PDerivedComponentT, PBaseComponentT) {}
ZODIV_CONCRETE_CLASS(POtherComponentT, PComponent) {}

// A placed object of another class: its placement is reached only through
// its compiled "getLocalToWorldMatrix" method.
struct PPlacedT : PBase {
    ZODIV_CLASS(PPlacedT);
    // Registered below as a script method. The index looks it up by name in the class's reflection
    // data, so the registered name has to stay the same.
    PWorldMatrix* getLocalToWorldMatrix() const { return m_placement; }
    PWorldMatrix* m_placement = nullptr;
};
ZODIV_CONCRETE_CLASS(PPlacedT, PBase) { ZODIV_SCRIPT_METHOD(getLocalToWorldMatrix); }

namespace {

// Builds the argument list that callWithArguments expects from plain variadic arguments. The
// object passed is null, which suits a static function. va_end has to run before returning, so the
// result is held until then.
bool CallWithArguments(const PCaller& caller, PCallResult* result, ...) {
    va_list arguments;
    va_start(arguments, result);
    const bool called = caller.callWithArguments(nullptr, GetTypeDescriptor<PBase>(), result, arguments);
    va_end(arguments);
    return called;
}

// Fixture for the entity tests; the scene classes start once for the whole suite. The entity index
// and the list of names outlive a single test, so each test relies on its entities and components
// leaving them when they are destroyed.
class Entity : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartSceneClasses(); }
};

// Lists the components in link order. addComponent links at the front, so the newest comes first.
std::vector<PComponent*> Components(const PEntity& entity) {
    std::vector<PComponent*> out;
    for (PComponent* c = entity.m_firstComponent; c; c = c->m_next) out.push_back(c);
    return out;
}

TEST_F(Entity, ComponentsOnOneLineOfInheritanceExcludeEachOther) {
    PEntity entity;
    PBaseComponentT base;
    PDerivedComponentT derived;
    POtherComponentT other;
    PComponent plain;  // built through reflection: of type PBase, so no component
    PInstancesComponent instances;

    EXPECT_EQ(entity.addComponent(&derived), PE_NOERR);
    EXPECT_EQ(entity.addComponent(&derived), PE_NOERR);  // already here: nothing changes
    EXPECT_EQ(entity.addComponent(&base), PE_DUPLICATE);  // a base of one present
    // Its type is PBase, which is a base of the derived component already present, so the
    // inheritance rule refuses it too.
    EXPECT_EQ(entity.addComponent(&plain), PE_DUPLICATE);
    EXPECT_EQ(entity.addComponent(&other), PE_NOERR);
    EXPECT_EQ(entity.addComponent(&instances), PE_NOERR);
    // Newest first, and the two refused components left no trace in the list.
    EXPECT_EQ(Components(entity), (std::vector<PComponent*>{&instances, &other, &derived}));

    PEntity second;
    EXPECT_EQ(second.addComponent(&base), PE_NOERR);
    EXPECT_EQ(second.addComponent(&derived), PE_DUPLICATE);  // derived from one present

    // Asking by a base class finds the newest component of any derived class.
    PTypedObject found = entity.getComponent(GetTypeDescriptor<PComponent>());
    EXPECT_EQ(found.m_object, &instances);
    EXPECT_EQ(found.m_classDescriptor, GetTypeDescriptor<PInstancesComponent>());
    found = entity.getComponent(GetTypeDescriptor<PBaseComponentT>());
    EXPECT_EQ(found.m_object, &derived);
    EXPECT_EQ(found.m_classDescriptor, GetTypeDescriptor<PDerivedComponentT>());
    // When nothing matches, the object is null but the descriptor is still the class that was
    // asked for.
    found = entity.getComponent(GetTypeDescriptor<PNameComponent>());
    EXPECT_EQ(found.m_object, nullptr);
    EXPECT_EQ(found.m_classDescriptor, GetTypeDescriptor<PNameComponent>());

    // Moving a component takes it out of its old entity.
    EXPECT_EQ(second.removeComponent(&base), PE_NOERR);
    // The component is still linked in the first entity. Adding it here unlinks it there, so it is
    // never in two lists at once.
    EXPECT_EQ(second.addComponent(&other), PE_NOERR);
    EXPECT_EQ(Components(entity), (std::vector<PComponent*>{&instances, &derived}));
    EXPECT_EQ(other.getEntity(), &second);
    // An entity removes only its own components. The call fails and the component stays with the
    // second entity.
    EXPECT_EQ(entity.removeComponent(&other), PE_INVALID);
    EXPECT_EQ(entity.removeComponent(&base), PE_INVALID);
    second.removeComponent(&other);
    EXPECT_EQ(second.m_firstComponent, nullptr);
}

TEST_F(Entity, AComponentWithoutATypeBlocksNothing) {
    PEntity entity;
    PBaseComponentT untyped;
    PBaseComponentT typed;
    ASSERT_EQ(entity.addComponent(&untyped), PE_NOERR);
    // Cleared after the add, so the component is linked but has no class to compare. With its type
    // in place, the next add would be a second component of the same class and would be refused.
    untyped.m_componentType = nullptr;  // as a loaded file may leave it
    EXPECT_EQ(entity.addComponent(&typed), PE_NOERR);
    EXPECT_EQ(Components(entity), (std::vector<PComponent*>{&typed, &untyped}));
    EXPECT_EQ(entity.getComponent(GetTypeDescriptor<PBaseComponentT>()).m_object, &typed);
}

TEST_F(Entity, ComponentsOfClassesBuiltAtLoadTimeKnowTheirClass) {
    PCluster cluster;
    // Builds a class at run time whose base is a compiled component class. Registration is
    // completed before the data member is added.
    auto* grown = new PClassDescriptorDynamic(&cluster, "PGrownComponentT", GetTypeDescriptor<PBaseComponentT>());
    grown->completeRegistration();
    ASSERT_NE(CreateDynamicDataMember(grown, "m_weight", GetTypeDescriptor<float>(), 0, nullptr), nullptr);
    auto* plain = new PClassDescriptorDynamic(&cluster, "PGrownPlacedT", GetTypeDescriptor<PPlacedT>());
    plain->completeRegistration();

    const PTypedObject made = cluster.create(grown);
    ASSERT_NE(made.m_object, nullptr);
    const PComponent* component = static_cast<PComponent*>(made.m_object);
    // The compiled constructor on its own would record PBaseComponentT, so the type has to be set
    // to the run-time class when the object is made. Lookup and the duplicate rule both depend on
    // it.
    EXPECT_EQ(component->m_componentType, grown);
    PEntity entity;
    EXPECT_EQ(entity.addComponent(const_cast<PComponent*>(component)), PE_NOERR);
    EXPECT_EQ(entity.getComponent(GetTypeDescriptor<PBaseComponentT>()).m_classDescriptor, grown);

    // Merged bytes of an object of another class keep the class's own type.
    PBaseComponentT other;
    // A made-up address that is easy to recognise; only its bits are compared, and it is not
    // followed.
    other.m_next = reinterpret_cast<PComponent*>(uintptr_t(0x40));
    alignas(8) uint8_t bytes[64] = {};
    std::memcpy(bytes, &other, sizeof(other));
    // The bytes come from a PBaseComponentT, so they carry that class's descriptor as the
    // component type. Merging has to take over the members but not that pointer.
    MergeDefaultImage(grown, bytes);
    const auto pointerAt = [grown](size_t offset) {
        uintptr_t value = 0;
        // Copies the bytes out instead of casting, so the read does not depend on how the image is
        // aligned or typed.
        std::memcpy(&value, grown->getDefaultImage() + offset, sizeof(value));
        return value;
    };
    EXPECT_EQ(pointerAt(0), 0x40u);  // m_next, a member: merged
    EXPECT_EQ(pointerAt(16), reinterpret_cast<uintptr_t>(grown));  // m_componentType

    // A class that is no component keeps its bytes.
    const PTypedObject placed = cluster.create(plain);
    // This class derives from PPlacedT, not from PComponent. Its pointer member must stay null,
    // which shows that no descriptor was written into an object with no place for one.
    ASSERT_NE(placed.m_object, nullptr);
    EXPECT_EQ(static_cast<PPlacedT*>(placed.m_object)->m_placement, nullptr);
    entity.removeComponent(const_cast<PComponent*>(component));
}

TEST_F(Entity, DestroyingEitherSideDetachesTheOther) {
    PBaseComponentT kept;
    {
        PEntity entity;
        {
            POtherComponentT gone;
            // The order puts the short-lived component at the head of the list, so its destructor
            // has to move the entity's first pointer on to the one that stays.
            entity.addComponent(&kept);
            entity.addComponent(&gone);
        }
        EXPECT_EQ(Components(entity), (std::vector<PComponent*>{&kept}));
    }
    // The entity went first this time. It has to clear both pointers in the component, or they
    // would lead to a destroyed entity and a stale list.
    EXPECT_EQ(kept.getEntity(), nullptr);
    EXPECT_EQ(kept.m_next, nullptr);
}

TEST_F(Entity, TheIndexFindsTheEntityOfAWorldMatrix) {
    PWorldMatrix w1, w2;
    PEntity first, second;
    first.setWorldMatrix(&w1);
    // One world matrix belongs to one entity at a time. The later claim is refused and leaves the
    // second entity out of the index.
    second.setWorldMatrix(&w1);  // taken: the first keeps it
    EXPECT_EQ(PEntity::FindEntityForWorldMatrix(&w1), &first);
    EXPECT_FALSE(second.isFiled());

    second.setWorldMatrix(&w2);
    EXPECT_EQ(PEntity::FindEntityForWorldMatrix(&w2), &second);
    // An object that is itself a world matrix is looked up directly; one with no object gives
    // null.
    EXPECT_EQ(PEntity::FindEntityForObject({{}, &w2, GetTypeDescriptor<PWorldMatrix>()}), &second);
    EXPECT_EQ(PEntity::FindEntityForObject({{}, nullptr, GetTypeDescriptor<PWorldMatrix>()}), nullptr);
    PBaseComponentT noPlacement;
    // This class offers no getLocalToWorldMatrix, so there is no placement to search by.
    EXPECT_EQ(PEntity::FindEntityForObject({{}, &noPlacement, GetTypeDescriptor<PBaseComponentT>()}), nullptr);
    PClassDescriptor* placedClass = GetTypeDescriptor<PPlacedT>();
    // The lookup finds the method among the class's registered members, so they have to be
    // registered first, and only once.
    if (!placedClass->membersRegistered()) placedClass->registerMembers();
    PPlacedT placed;
    // The method exists but returns null, which counts as not found. Once it returns w2, the
    // second entity is found through it.
    EXPECT_EQ(PEntity::FindEntityForObject({{}, &placed, placedClass}), nullptr);
    placed.m_placement = &w2;
    EXPECT_EQ(PEntity::FindEntityForObject({{}, &placed, placedClass}), &second);
    // So do the scene's own classes.
    PScene::PNode node;
    node.setLocalToWorldMatrix(&w2);
    EXPECT_EQ(PEntity::FindEntityForObject({{}, &node, GetTypeDescriptor<PScene::PNode>()}), &second);

    // Engine code calling the reflected function cannot pass the object: null, with a warning.
    const PClassMethod* record = GetTypeDescriptor<PEntity>()->findFunction("FindEntityForObject");
    ASSERT_TRUE(record && record->m_caller);
    // Capturing starts just before the call, so the text taken below is the warning from this
    // call.
    testsupport::CapturedOutput output;
    // The types the caller claims to pass, ended by null. The call still reports success, but it
    // clears the type list and the value in the result.
    PType* const objectArgument[] = {GetTypeDescriptor<PTypedObject>(), nullptr};
    PCallResult result = {objectArgument, 1};
    EXPECT_TRUE(CallWithArguments(*record->m_caller, &result, &w2));
    EXPECT_EQ(result.m_argumentTypes, nullptr);
    EXPECT_EQ(result.m_value, 0u);
    EXPECT_EQ(output.take(), "Returning default instance since objects cannot be passed via varargs.\n");

    // Setting null takes the entity out of the index and frees the matrix for another to claim,
    // which the third entity below does. Its destructor must then remove the entry again.
    first.setWorldMatrix(nullptr);
    EXPECT_EQ(PEntity::FindEntityForWorldMatrix(&w1), nullptr);
    EXPECT_EQ(first.getWorldMatrix(), nullptr);
    {
        PEntity third;
        third.setWorldMatrix(&w1);
        EXPECT_EQ(PEntity::FindEntityForWorldMatrix(&w1), &third);
    }
    EXPECT_EQ(PEntity::FindEntityForWorldMatrix(&w1), nullptr);
    EXPECT_EQ(PEntity::FindEntityForWorldMatrix(&w2), &second);
}

TEST_F(Entity, ANewEntityIsZeroBytesWhereverItIsBuilt) {
    alignas(PEntity) uint8_t first[sizeof(PEntity)];
    alignas(PEntity) uint8_t second[sizeof(PEntity)];
    // Two different fill patterns, so any byte the constructor leaves unwritten, padding included,
    // shows up in at least one comparison.
    std::memset(first, 0xA5, sizeof(first));
    std::memset(second, 0x5A, sizeof(second));
    PEntity* a = new (first) PEntity();
    PEntity* b = new (second) PEntity();
    const uint8_t zero[sizeof(PEntity)] = {};
    EXPECT_EQ(std::memcmp(first, zero, sizeof(first)), 0);
    EXPECT_EQ(std::memcmp(second, zero, sizeof(second)), 0);
    EXPECT_FALSE(a->isFiled());
    // The entities were built in plain buffers, so nothing destroys them unless it is done by
    // hand.
    a->~PEntity();
    b->~PEntity();

    // So the class's default image is built without the position warning.
    PClassDescriptor* entityClass = GetTypeDescriptor<PEntity>();
    // Clears the mark that the images exist, so that getDefaultImage builds them again while the
    // output is being captured.
    entityClass->m_flags &= ~PClassDescriptor::FLAG_IMAGES_BUILT;
    testsupport::CapturedOutput output;
    const uint8_t* image = entityClass->getDefaultImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::memcmp(image, zero, sizeof(zero)), 0);
    EXPECT_EQ(output.take(), "");
}

TEST_F(Entity, ManyEntitiesStayFindableAsTheyComeAndGo) {
    std::vector<PWorldMatrix> worlds(64);
    std::vector<PEntity> entities(64);
    // 37 shares no factor with 64, so i * 37 % 64 visits each index once in a scattered order: 0,
    // 37, 10, 47 and so on. The matrices are therefore not filed in order of address.
    for (size_t i = 0; i < 64; ++i) entities[(i * 37) % 64].setWorldMatrix(&worlds[(i * 37) % 64]);
    // Takes out 0, 3, 6 up to 63, which is 22 entries. The other 42 must still be found, so a
    // removal may not break the search for its neighbours.
    for (size_t i = 0; i < 64; i += 3) entities[i].setWorldMatrix(nullptr);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_EQ(PEntity::FindEntityForWorldMatrix(&worlds[i]), i % 3 == 0 ? nullptr : &entities[i]) << i;
    for (PEntity& e : entities) e.setWorldMatrix(nullptr);
}

TEST_F(Entity, InstancesComponentListsTypedObjects) {
    PInstancesComponent component;
    EXPECT_EQ(component.getComponentType(), GetTypeDescriptor<PInstancesComponent>());
    PScene::PNode node;
    PWorldMatrix world;
    EXPECT_EQ(component.addInstance({{}, &world, GetTypeDescriptor<PWorldMatrix>()}), PE_NOERR);
    EXPECT_EQ(component.addInstance({{}, &node, GetTypeDescriptor<PScene::PNode>()}), PE_NOERR);
    EXPECT_EQ(component.getInstanceCount(), 2u);
    EXPECT_EQ(component.getInstance(1).m_object, &node);
    // An index equal to the count is past the end and gives an empty result.
    EXPECT_EQ(component.getInstance(2).m_object, nullptr);
    EXPECT_EQ(component.getInstanceOfType(GetTypeDescriptor<PScene::PNode>()).m_object, &node);
    // Both objects derive from PBase, and the one added first is returned. This is the opposite of
    // an entity's components, where the newest wins.
    EXPECT_EQ(component.getInstanceOfType(GetTypeDescriptor<PBase>()).m_object, &world);
    // A null class matches nothing and comes back as an empty object typed PBase.
    const PTypedObject none = component.getInstanceOfType(nullptr);
    EXPECT_EQ(none.m_object, nullptr);
    EXPECT_EQ(none.m_classDescriptor, GetTypeDescriptor<PBase>());
    EXPECT_EQ(component.getInstanceOfType(GetTypeDescriptor<PEntity>()).m_object, nullptr);
}

TEST_F(Entity, NameComponentsAreFoundNewestFirst) {
    PNameComponent unnamed;
    PNameComponent older;
    ASSERT_EQ(older.setName("door"), PE_NOERR);
    EXPECT_EQ(PNameComponent::FindFirstWithName("door"), &older);
    {
        PNameComponent newer;
        // Two components now share the name, and the one created later is found first.
        newer.setName("door");
        EXPECT_EQ(PNameComponent::FindFirstWithName("door"), &newer);
        // A null name finds a component that was never named; the other two both have names, so
        // only the first one fits.
        EXPECT_EQ(PNameComponent::FindFirstWithName(nullptr), &unnamed);
    }
    // The newer one left the list when its block ended, so the older is found again. The search
    // also tells capitals from small letters, as the next check shows.
    EXPECT_EQ(PNameComponent::FindFirstWithName("door"), &older);
    EXPECT_EQ(PNameComponent::FindFirstWithName("Door"), nullptr);
    EXPECT_EQ(older.getComponentType(), GetTypeDescriptor<PNameComponent>());
    EXPECT_NE(GetTypeDescriptor<PNameComponent>()->getFlags() & PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR, 0u);
}

}  // namespace
}  // namespace scenetest
