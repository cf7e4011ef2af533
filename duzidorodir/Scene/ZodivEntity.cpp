// Entities, their component lists and the program-wide entity index.
#include "Scene/ZodivEntity.h"

#include <lua.hpp>

#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivComponentClass.h"

namespace Zodiv {

// The load hook matters because m_componentType is set from the instance list after loading, by
// fixupComponentTypes.
ZODIV_LOAD_HOOKED_CLASS(PComponent, PBase) {
    ZODIV_MEMBER(m_entity, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_next, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_componentType, PCLASSMEMBER_READ_ONLY);
    ZODIV_SCRIPT_METHOD(getEntity);
    ZODIV_SCRIPT_METHOD(getComponentType);
    // The base part is the object's start: the offset of the member is the field's.
    SetComponentClass(zodivClass, ZODIV_OFFSET_OF(m_componentType));
}

namespace {

// Scripts pass any object with its class; the engine's variable-argument
// path cannot carry one, so it answers null with a warning.
class PFindEntityForObjectCaller final : public PCaller {
public:
    // Takes the topmost argument. A missing or unusable one leaves the object empty, for which the
    // lookup returns null and the script receives nil. The pointers are copied out before the
    // argument is popped.
    int callFromScript(lua_State* state) const override {
        PTypedObject object;
        if (lua_gettop(state) > 0) {
            const PScripting::PScriptObject* script = PScripting::CheckZodivObject(state, -1);
            if (script && script->m_object) {
                object.m_object = script->m_object;
                object.m_classDescriptor = script->m_classDescriptor;
            }
            lua_settop(state, -2);
        }
        PEntity* entity = PEntity::FindEntityForObject(object);
        if (entity)
            PScripting::PushObject(state, static_cast<PBase*>(entity), GetTypeDescriptor<PEntity>());
        else
            lua_pushnil(state);
        return 1;
    }
    // The signature is a list ended by null, here with a single parameter.
    PType* const* getTypeSignature() const override {
        static PType* const s_types[] = {GetTypeDescriptor<PTypedObject>(), nullptr};
        return s_types;
    }
    // The lookup runs on an empty object, so the stored result is null. Without a place for the
    // result the call fails before any warning.
    bool callWithArguments(void*, PType* resultType, PCallResult* result, va_list) const override {
        if (!result) return false;
        PScripting::PCallerDetail::WarnObjectsCannotBePassed();
        return PScripting::PCallerDetail::StoreResult(resultType, result, PEntity::FindEntityForObject(PTypedObject()));
    }
};

}  // namespace

ZODIV_LOAD_HOOKED_CLASS(PEntity, PBase) {
    ZODIV_MEMBER(m_firstComponent, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_worldMatrix, PCLASSMEMBER_HIDDEN);
    ZODIV_SCRIPT_METHOD(getComponent);
    ZODIV_SCRIPT_METHOD(getWorldMatrix);
    ZODIV_SCRIPT_METHOD(setWorldMatrix);
    ZODIV_SCRIPT_METHOD_NEEDING_OBJECTS(addComponent);
    ZODIV_SCRIPT_METHOD_NEEDING_OBJECTS(removeComponent);
    ZODIV_SCRIPT_FUNCTION(FindEntityForWorldMatrix);
    ZODIV_FUNCTION(FindEntityForObject);
    static PFindEntityForObjectCaller s_findEntityForObject;
    // Replaces the caller by hand, as this function needs its own argument handling. The
    // descriptor keeps a pointer to it, hence the static object.
    zodivFunction_FindEntityForObject.m_caller = &s_findEntityForObject;
}

// ---- Components ----

PComponent::~PComponent() {
    // Unlinks the component so that the entity's list never points at a destroyed one. If the
    // entity went first, its destructor has already cleared m_entity.
    if (m_entity) m_entity->removeComponent(this);
}

// An instance list holds objects of one class, so its descriptor becomes the type of each
// component in it. Empty places are skipped.
PResult PComponent::fixupComponentTypes(PInstanceList* list) {
    for (uint32_t i = 0; i < list->m_count; ++i) {
        if (void* base = list->objectAtIndex(i))
            static_cast<PComponent*>(static_cast<PBase*>(base))->m_componentType = list->m_classDescriptor;
    }
    return PE_NOERR;
}

// ---- The index ----

static PRedBlackTree& EntityIndex() {
    // Built on first use, so entities can be filed whatever the order in which static objects are
    // initialised.
    static PRedBlackTree s_index;
    return s_index;
}

// The tree is ordered by the address of the world matrix; the matrix itself is never read.
// Branches end at the tree's nil node, not at a null pointer.
static PEntityIndexEntry* FindEntry(const PWorldMatrix* key) {
    PRedBlackTree& index = EntityIndex();
    for (PRedBlackTreeNode* node = index.root(); node != index.nil();) {
        PEntityIndexEntry* entry = static_cast<PEntityIndexEntry*>(node);
        if (key == entry->m_key) return entry;
        node = key < entry->m_key ? node->m_left : node->m_right;
    }
    return nullptr;
}

// Decided by the index alone, so that loaded or copied bytes in the entry never matter.
bool PEntity::isFiled() const {
    // Comparing entry addresses matters when two entities share a matrix: the search then finds
    // the first one's entry, and the second rightly counts as not filed.
    return m_indexEntry.m_key && FindEntry(m_indexEntry.m_key) == &m_indexEntry;
}

// The descent remembers the last node and the side taken, which is where the new leaf goes; in an
// empty tree that is the left of the header. The entry is part of the entity and can be linked
// only once, so an entity filed under another key must be unfiled first.
void PEntity::file() {
    PRedBlackTree& index = EntityIndex();
    const PWorldMatrix* key = m_worldMatrix;
    PRedBlackTreeNode* parent = index.header();
    bool left = true;
    for (PRedBlackTreeNode* node = index.root(); node != index.nil();) {
        const PEntityIndexEntry* entry = static_cast<PEntityIndexEntry*>(node);
        if (key == entry->m_key) return;  // the first entity filed keeps it
        parent = node;
        left = key < entry->m_key;
        node = left ? node->m_left : node->m_right;
    }
    m_indexEntry.m_key = key;
    m_indexEntry.m_value = this;
    index.insertLeaf(parent, left, &m_indexEntry);
}

void PEntity::unfile() {
    // The key stays in the entry after removal. That does no harm, because isFiled asks the tree
    // and no longer finds this entry there.
    if (isFiled()) EntityIndex().removeNode(&m_indexEntry);
}

PEntity* PEntity::FindEntityForWorldMatrix(const PWorldMatrix* worldMatrix) {
    if (!worldMatrix) return nullptr;
    PEntityIndexEntry* entry = FindEntry(worldMatrix);
    return entry ? entry->m_value : nullptr;
}

PEntity* PEntity::FindEntityForObject(const PTypedObject& object) {
    if (!object.m_object || !object.m_classDescriptor) return nullptr;
    PClassDescriptor* matrixClass = GetTypeDescriptor<PWorldMatrix>();
    if (object.m_classDescriptor->isTypeOf(matrixClass))
        return FindEntityForWorldMatrix(static_cast<PWorldMatrix*>(object.m_object));
    // Other classes answer through their script method; a class without one has no entity.
    return FindEntityForWorldMatrix(LocalToWorldMatrixOf(object));
}

// Calls the object's getLocalToWorldMatrix by name. Null comes back for an empty object, a class
// without that method, a failed call or a null result.
PWorldMatrix* PEntity::LocalToWorldMatrixOf(const PTypedObject& object) {
    if (!object.m_object || !object.m_classDescriptor) return nullptr;
    static const char kGetter[] = "getLocalToWorldMatrix";
    if (!object.m_classDescriptor->findMethodInHierarchy(kGetter)) return nullptr;
    PType* const noArguments[] = {nullptr};
    PCallResult result = {noArguments, 0};
    if (!PScripting::CallMethodWithArguments(object.m_object, object.m_classDescriptor, kGetter,
                                             GetTypeDescriptor<PBase>(), &result))
        return nullptr;
    // The call yields the address of the PBase part, so its offset is subtracted to reach the
    // start of the matrix: with an offset of 16, a base at 1016 belongs to a matrix at 1000. Null
    // is tested first, since subtracting from it would give a bogus non-null pointer.
    uint8_t* base = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(result.m_value));
    if (!base) return nullptr;
    return reinterpret_cast<PWorldMatrix*>(base - GetTypeDescriptor<PWorldMatrix>()->m_offsetToBase);
}

// Puts loaded entities into the index, which is not itself loaded. Where several share a matrix,
// the first in list order gets the entry.
PResult PEntity::AfterLoad(PInstanceList* list) {
    for (uint32_t i = 0; i < list->m_count; ++i) {
        void* base = list->objectAtIndex(i);
        if (!base) continue;
        PEntity* entity = static_cast<PEntity*>(static_cast<PBase*>(base));
        if (entity->m_worldMatrix) entity->file();
    }
    return PE_NOERR;
}

// ---- Entities ----

int32_t PEntity::ScriptLookup(PEntity* entity, lua_State* state, const char* key) {
    PType* type = PType::FindType(key);
    PClassDescriptor* componentClass = type ? type->asClassDescriptor() : nullptr;
    if (!componentClass || !componentClass->isTypeOf(GetTypeDescriptor<PComponent>())) return -1;
    int32_t pushed = 0;
    for (PComponent* c = entity->m_firstComponent; c; c = c->m_next) {
        if (!c->m_componentType || !c->m_componentType->isTypeOf(componentClass)) continue;
        // Pushing without free stack space is an error in Lua, so the list is cut short when the
        // stack cannot grow.
        if (!lua_checkstack(state, 1)) break;
        PScripting::PushObjectOfRuntimeType(state, static_cast<PBase*>(c));
        ++pushed;
    }
    return pushed;
}

// Components are detached, not deleted, and may outlive the entity. The next pointer is read
// before it is cleared, and the index entry has to go because it lies inside this object.
PEntity::~PEntity() {
    for (PComponent* component = m_firstComponent; component;) {
        PComponent* next = component->m_next;
        component->m_entity = nullptr;
        component->m_next = nullptr;
        component = next;
    }
    m_firstComponent = nullptr;
    unfile();
}

// Matches derived classes too, and returns the most recently added match because addComponent
// inserts at the head. On a miss the object is null but the requested class is still filled in.
PTypedObject PEntity::getComponent(PClassDescriptor* componentClass) const {
    for (PComponent* component = m_firstComponent; component; component = component->m_next) {
        if (component->m_componentType && component->m_componentType->isTypeOf(componentClass))
            return {{}, component, component->m_componentType};
    }
    return {{}, nullptr, componentClass};
}

// The old entry leaves the tree before the new key is written into it; changing the key of a
// linked node would break the tree's order.
void PEntity::setWorldMatrix(PWorldMatrix* worldMatrix) {
    unfile();
    m_worldMatrix = worldMatrix;
    if (worldMatrix) file();
}

// Allows one component per line of inheritance. If B and C both derive from A, then B and C can
// sit side by side, but A excludes both. A component without a valid component type is refused
// with PE_DUPLICATE as well, and adding one that is already here succeeds without effect.
PResult PEntity::addComponent(PComponent* component) {
    if (component->m_entity == this) return PE_NOERR;
    PClassDescriptor* type = component->m_componentType;
    if (!type || !type->isTypeOf(GetTypeDescriptor<PComponent>())) return PE_DUPLICATE;
    for (PComponent* c = m_firstComponent; c; c = c->m_next) {
        // A component without a type (loaded or written so) lies on no line of inheritance.
        if (!c->m_componentType) continue;
        if (c->m_componentType->isTypeOf(type) || type->isTypeOf(c->m_componentType)) return PE_DUPLICATE;
    }
    // Leaves the old owner only after all checks have passed, so a refused component stays where
    // it was.
    if (component->m_entity) component->m_entity->removeComponent(component);
    component->m_entity = this;
    component->m_next = m_firstComponent;
    m_firstComponent = component;
    return PE_NOERR;
}

PResult PEntity::removeComponent(PComponent* component) {
    if (component->m_entity != this) return PE_INVALID;
    // Walks the links instead of the components, so removing the head needs no special case.
    for (PComponent** link = &m_firstComponent; *link; link = &(*link)->m_next) {
        if (*link == component) {
            *link = component->m_next;
            component->m_next = nullptr;
            break;
        }
    }
    component->m_entity = nullptr;
    return PE_NOERR;
}

}  // namespace Zodiv
