#pragma once
// Binding an animation set's channel targets to concrete destinations for
// one network instance: an address and size to copy to, or a method or
// static function to call. One binder kind per target kind; each fills the
// records it can resolve, and the first binder that resolves a target wins.
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivMemory.h"
#include "ZodivReflect.h"
#include "ZodivResult.h"
#include "ZodivTypedObject.h"

namespace Zodiv {
class PClassMethod;
namespace PScene {
class PNode;
}
namespace PRendering {
class PMeshInstance;
class PParameterBuffer;
}  // namespace PRendering
}  // namespace Zodiv

namespace Zodiv::PAnimation {

class PAnimationChannelTarget;
class PAnimationSet;

// Where one channel target of the bound set is written. All zero: unbound.
struct PAnimationNetworkInstanceTarget {
    enum : uint32_t { UNBOUND = 0, MEMORY = 1, METHOD = 2, FUNCTION = 3 };

    uint32_t m_kind;
    void* m_address;  // memory
    uint32_t m_size;  // memory: at most 16 bytes, 64 for matrices
    void* m_object;   // method: the object's base address
    const PClassMethod* m_method;
    const PClassMethod* m_function;
};
ZODIV_DECLARE_CLASS(PAnimationNetworkInstanceTarget);

class PAnimationChannelTargetBind : public PMemoryBase {
public:
    virtual ~PAnimationChannelTargetBind() = default;
    // Record i belongs to target i; bound records are left alone. 0; 1 for a
    // count with null records or targets; 13 when scratch cannot be had.
    virtual PResult bind(PAnimationNetworkInstanceTarget* records, const PAnimationChannelTarget* targets,
                         uint32_t count) = 0;
};

// Scene-node targets: the local matrix of the node of that name (up to a
// '#') at or below the root.
class PAnimationChannelTargetBindScene : public PAnimationChannelTargetBind {
public:
    explicit PAnimationChannelTargetBindScene(PScene::PNode* root) : m_root(root) {}
    PResult bind(PAnimationNetworkInstanceTarget* records, const PAnimationChannelTarget* targets,
                 uint32_t count) override;

    PScene::PNode* m_root;
};

// Data-member targets: a dotted member path inside an object of the class
// (the target's own object when none is given).
class PAnimationChannelTargetBindDataMember : public PAnimationChannelTargetBind {
public:
    PAnimationChannelTargetBindDataMember(PClassDescriptor* objectClass, PBase* object)
        : m_class(objectClass), m_object(object) {}
    PResult bind(PAnimationNetworkInstanceTarget* records, const PAnimationChannelTarget* targets,
                 uint32_t count) override;

    PClassDescriptor* m_class;
    PBase* m_object;  // base address, may be null
};

// Shader-parameter targets: the parameter's value inside a parameter buffer
// (without one, the target's own buffer or its material's).
class PAnimationChannelTargetBindShaderParameter : public PAnimationChannelTargetBind {
public:
    explicit PAnimationChannelTargetBindShaderParameter(PRendering::PParameterBuffer* buffer) : m_buffer(buffer) {}
    PResult bind(PAnimationNetworkInstanceTarget* records, const PAnimationChannelTarget* targets,
                 uint32_t count) override;

    PRendering::PParameterBuffer* m_buffer;
};

// Function targets: a static function of the class or its bases.
class PAnimationChannelTargetBindFunction : public PAnimationChannelTargetBind {
public:
    explicit PAnimationChannelTargetBindFunction(PClassDescriptor* objectClass) : m_class(objectClass) {}
    PResult bind(PAnimationNetworkInstanceTarget* records, const PAnimationChannelTarget* targets,
                 uint32_t count) override;

    PClassDescriptor* m_class;
};

// Method targets: a method of the class or its bases, called on the object
// (the target's own object when none is given).
class PAnimationChannelTargetBindMethod : public PAnimationChannelTargetBind {
public:
    PAnimationChannelTargetBindMethod(PClassDescriptor* objectClass, PBase* object)
        : m_class(objectClass), m_object(object) {}
    PResult bind(PAnimationNetworkInstanceTarget* records, const PAnimationChannelTarget* targets,
                 uint32_t count) override;

    PClassDescriptor* m_class;
    PBase* m_object;  // base address, may be null
};

// Scene-node targets named like a skeleton matrix of the mesh: that matrix
// of the mesh instance's current pose.
class PAnimationChannelTargetBindSceneToMeshInstance : public PAnimationChannelTargetBind {
public:
    explicit PAnimationChannelTargetBindSceneToMeshInstance(PRendering::PMeshInstance* meshInstance)
        : m_meshInstance(meshInstance) {}
    PResult bind(PAnimationNetworkInstanceTarget* records, const PAnimationChannelTarget* targets,
                 uint32_t count) override;

    PRendering::PMeshInstance* m_meshInstance;
};

// The binders of a set's targets over an entity's objects (pairs of object
// and class), in the order they run: scene, data-member, shader-parameter,
// function, method and scene-to-mesh-instance binders, each kind in the
// order made. Destroyed with the list.
class PAnimationChannelTargetBinders {
public:
    PAnimationChannelTargetBinders() = default;
    PAnimationChannelTargetBinders(const PAnimationChannelTargetBinders&) = delete;
    PAnimationChannelTargetBinders& operator=(const PAnimationChannelTargetBinders&) = delete;
    ~PAnimationChannelTargetBinders();

    // 0, or 13 when a binder or the list cannot be made (the list is then empty).
    PResult build(const PAnimationSet& set, const PArray<PTypedObject, 8>& instances);
    PAnimationChannelTargetBind* const* getBinders() const { return m_binders.getData(); }
    uint32_t getCount() const { return m_binders.getCount(); }

private:
    void clear();

    PArray<PAnimationChannelTargetBind*, 8> m_binders;
};

}  // namespace Zodiv::PAnimation
