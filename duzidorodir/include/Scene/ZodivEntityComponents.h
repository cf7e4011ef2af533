#pragma once
// The two plain components: the objects an entity is made of, and a name
// that can be looked up program-wide.
#include "Scene/ZodivEntity.h"
#include "ZodivArray.h"
#include "ZodivString.h"

namespace Zodiv {

class PCluster;
class PWorldMatrix;

class PInstancesComponent : public PComponent {
    ZODIV_CLASS(PInstancesComponent);

public:
    PInstancesComponent() : PComponent(GetTypeDescriptor<PInstancesComponent>()) {}

    const PArray<PTypedObject, 8>& getInstances() const { return m_instances; }
    uint32_t getInstanceCount() const { return m_instances.getCount(); }
    // The empty typed object for an index at or past the count.
    PTypedObject getInstance(uint32_t index) const;
    // The first instance of the class or one derived from it; empty for none or a null class.
    PTypedObject getInstanceOfType(const PClassDescriptor* instanceClass) const;
    // 13, array unchanged, when out of memory.
    PResult addInstance(const PTypedObject& instance) { return m_instances.append(instance); }
    // Appends what depends on an object its caller has just added: the mesh
    // instances of a LOD group, the objects placed by the world matrices of a
    // node tree (the node itself once more), and the rigid bodies and occluder
    // instances that follow a mesh instance's matrix. 0, 13, or a failure of
    // the gathering; entries appended before a failure stay. Defined with the
    // cloning code, which knows those classes (link zodiv_cloning).
    PResult addDependents(PCluster* cluster, PBase* object, const PClassDescriptor* objectClass);
    // The cluster's rigid bodies and occluder instances that follow the matrix,
    // each added unless already listed. 0 or 13.
    PResult addBodiesAndOccluders(PCluster* cluster, PWorldMatrix* matrix);

    PArray<PTypedObject, 8> m_instances;
};

class PNameComponent : public PComponent, public PSimpleDoubleListElement<PNameComponent> {
    ZODIV_CLASS(PNameComponent);

public:
    // Linked at the front of the name ring.
    PNameComponent();
    // Leaves the ring.
    ~PNameComponent();

    // 13, name unchanged, when the copy cannot be had.
    PResult setName(const char* name) { return AssignDuplicateString(m_name, name); }
    const PString& getName() const { return m_name; }

    // The most recently registered component with exactly that name; with a
    // null name, the first one without a name.
    static PNameComponent* FindFirstWithName(const char* name);
    // Types fixed, then every object linked at the front of the ring in list order.
    static PResult AfterLoad(PInstanceList* list);

    PString m_name;
};

}  // namespace Zodiv
