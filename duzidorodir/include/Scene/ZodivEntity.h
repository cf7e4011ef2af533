#pragma once
// Entities and their components. An entity is placed by one world-matrix
// object and described by a list of components; one program-wide index,
// ordered by the address of the world-matrix object, finds the entity that a
// world matrix belongs to. Main thread only: the index is unguarded.
#include "Scene/ZodivSceneClassKinds.h"
#include "ZodivRedBlackTree.h"
#include "ZodivReflect.h"
#include "ZodivTypedObject.h"

namespace Zodiv {

class PEntity;
class PInstanceList;
class PWorldMatrix;

class PComponent : public PBase {
    ZODIV_CLASS(PComponent);

public:
    // Built through reflection: its type is PBase until a load or a subclass sets it.
    PComponent() : m_componentType(GetTypeDescriptor<PBase>()) {}
    explicit PComponent(PClassDescriptor* componentType) : m_componentType(componentType) {}
    PComponent(const PComponent&) = delete;
    PComponent& operator=(const PComponent&) = delete;
    // Leaves its entity.
    ~PComponent();

    PEntity* getEntity() const { return m_entity; }
    PClassDescriptor* getComponentType() const { return m_componentType; }

    // Every object of a freshly loaded list takes the list's class as its type.
    static PResult fixupComponentTypes(PInstanceList* list);
    static PResult AfterLoad(PInstanceList* list) { return fixupComponentTypes(list); }

    PComponent* m_next = nullptr;
    PEntity* m_entity = nullptr;
    PClassDescriptor* m_componentType;
};

// An entity's node in the entity index. A new entry is all zero bytes, not
// linked to itself, so that an entity's default image does not depend on
// where it was built; whether it is filed is asked of the index.
struct PEntityIndexEntry : PRedBlackTreeNode {
    PEntityIndexEntry() {
        m_left = m_right = nullptr;
        m_parentAndColour = 0;
    }
    const PWorldMatrix* m_key = nullptr;
    PEntity* m_value = nullptr;
};

class PEntity : public PBase {
    ZODIV_CLASS(PEntity);

public:
    PEntity() = default;
    PEntity(const PEntity&) = delete;
    PEntity& operator=(const PEntity&) = delete;
    // Lets every component go and leaves the index.
    ~PEntity();

    // The first component, newest first, of the class or a class derived from
    // it, with its type; (null, the class) when none.
    PTypedObject getComponent(PClassDescriptor* componentClass) const;
    PWorldMatrix* getWorldMatrix() const { return m_worldMatrix; }
    // Re-files the entity under the new matrix; a matrix already filed for
    // another entity stays that entity's.
    void setWorldMatrix(PWorldMatrix* worldMatrix);
    // 0 (also when already attached here), or 18 for a non-component or a
    // type on one line of inheritance with a component already present.
    PResult addComponent(PComponent* component);
    // 5 when the component is not this entity's.
    PResult removeComponent(PComponent* component);

    static PEntity* FindEntityForWorldMatrix(const PWorldMatrix* worldMatrix);
    // A world matrix itself, or the result of the class's "getLocalToWorldMatrix".
    static PEntity* FindEntityForObject(const PTypedObject& object);
    // The result of the object's class's "getLocalToWorldMatrix" script
    // method; null without one or when it yields none.
    static PWorldMatrix* LocalToWorldMatrixOf(const PTypedObject& object);
    bool isFiled() const;

    // A script key naming a component class: pushes the entity's components of
    // that class or one derived from it, in list order, and answers their
    // number; -1 when the key names no component class.
    static int32_t ScriptLookup(PEntity* entity, lua_State* state, const char* key);

    // Loaded entities with a world matrix are filed in list order.
    static PResult AfterLoad(PInstanceList* list);

    PComponent* m_firstComponent = nullptr;
    PWorldMatrix* m_worldMatrix = nullptr;
    PEntityIndexEntry m_indexEntry;

private:
    void file();
    void unfile();
};

}  // namespace Zodiv
