/*
 * Connects the targets of an animation set to the places their values go: node and pose matrices,
 * data members, shader parameters, or reflected methods and functions. Building creates binders
 * for the kinds of target in the set and the instances supplied, and stores them in a fixed order
 * by kind. A binder walks parallel arrays of targets and records and fills in the records it can
 * resolve. It passes over a record whose m_kind isn't 0, so among binders run on the same records
 * the earlier one prevails. A target that can't be resolved stays unbound, which is no error.
 */
#include "Animation/ZodivAnimationTargetBinding.h"

#include <cstring>
#include <new>

#include "Animation/ZodivAnimationChannelTarget.h"
#include "Animation/ZodivAnimationSet.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Scene/ZodivNodeNameMatcher.h"
#include "Scene/ZodivSceneNode.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "ZodivClassDescriptor.h"
#include "ZodivDataMember.h"
#include "ZodivPrint.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv::PAnimation {

using PScene::PNode;
using PRendering::PMaterial;
using PRendering::PMeshInstance;
using PRendering::PParameterBuffer;

namespace {

// Also the upper limit on the size recorded for a data member or shader parameter.
constexpr uint32_t VALUE_BYTES = 16;   // a slot's four floats
constexpr uint32_t MATRIX_BYTES = 64;  // node and skeleton matrices

// Null arrays are accepted when count is 0, so binding an empty set succeeds.
bool HasRecordsFor(const PAnimationNetworkInstanceTarget* records, const PAnimationChannelTarget* targets,
                   uint32_t count) {
    return count == 0 || (records != nullptr && targets != nullptr);
}

// Stores the address itself, not a copy of the value, so the record is usable only while the
// object or array behind it stays in place. Writing m_kind also marks the record as taken for the
// binders that follow.
void BindMemory(PAnimationNetworkInstanceTarget& record, void* address, uint32_t size) {
    record.m_kind = PAnimationNetworkInstanceTarget::MEMORY;
    record.m_address = address;
    record.m_size = size;
}

// Goes from the PBase part back to the start of the whole object. With an offset of 16, a base at
// 0x1010 belongs to an object at 0x1000. Null is tested first because subtracting from it would
// give an address that no longer compares equal to null.
template <class T>
T* FromBase(PBase* base) {
    return base != nullptr
               ? reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(base) - GetTypeDescriptor<T>()->m_offsetToBase)
               : nullptr;
}

template <class T>
PBase* ToBase(T* object) {
    return object != nullptr
               ? reinterpret_cast<PBase*>(reinterpret_cast<uint8_t*>(object) + GetTypeDescriptor<T>()->m_offsetToBase)
               : nullptr;
}

// True for the wanted class and for classes derived from it; an object without a class descriptor
// matches nothing.
bool IsOfClass(const PClassDescriptor* objectClass, const PClassDescriptor* wanted) {
    return objectClass != nullptr && objectClass->isTypeOf(wanted);
}

// The target's class is the binder's or one of its bases.
bool AppliesTo(const PAnimationChannelTarget& target, const PClassDescriptor* binderClass) {
    return binderClass != nullptr && binderClass->isTypeOf(target.m_instanceObjectType);
}

// Whether a reflected caller takes exactly one pointer to Vector4 (after the
// object, for a method).
bool TakesOneVector4Pointer(const PClassMethod* member, bool isMethod) {
    if (member->m_caller == nullptr) return false;
    PType* const* signature = member->m_caller->getTypeSignature();
    if (signature == nullptr) return false;
    // A method's signature starts with an entry for the object. It is checked before being stepped
    // over, since a null entry ends the list and nothing may be read after it.
    if (isMethod) {
        if (signature[0] == nullptr) return false;
        ++signature;
    }
    // In a signature, a pointer to a type is the descriptor's address with its lowest bit set. A
    // Vector4 passed by value has that bit clear and so doesn't match.
    const auto wanted =
        reinterpret_cast<PType*>(reinterpret_cast<uintptr_t>(GetTypeDescriptor<Vectormath::Aos::Vector4>()) | 1);
    return signature[0] == wanted && signature[1] == nullptr;
}

// The method or static function the target names, in the class or its
// bases; one that does not take a single pointer to a Vector4 is bound all
// the same, after a warning.
const PClassMethod* FindCallable(const PAnimationChannelTarget& target, const PClassDescriptor* objectClass,
                                 bool isMethod) {
    const char* name = target.m_name.text();
    if (!AppliesTo(target, objectClass) || name == nullptr) return nullptr;
    const PClassMethod* member =
        isMethod ? objectClass->findMethodInHierarchy(name) : objectClass->findFunctionInHierarchy(name);
    // The mismatch is only reported; the member is still returned and gets bound.
    if (member != nullptr && !TakesOneVector4Pointer(member, isMethod)) {
        PrintTTY(1,
                 "Bound %s %s does not take a single const Vectormath::Aos::Vector4 * parameter and is therefore "
                 "not suitable for animation targeting\n",
                 isMethod ? "method" : "function", name);
    }
    return member;
}

}  // namespace

// Collects the names this binder is asked for, lets the matcher search the hierarchy under the
// root for all of them in one call, then binds each node found by its local matrix. Without a root
// every record is left as it was and the call succeeds.
PResult PAnimationChannelTargetBindScene::bind(PAnimationNetworkInstanceTarget* records,
                                               const PAnimationChannelTarget* targets, uint32_t count) {
    if (!HasRecordsFor(records, targets, count)) return PE_NULL_POINTER;
    if (count == 0 || m_root == nullptr) return PE_NOERR;
    // One block: the name asked of each target (null: not this binder's), then
    // the node found for it.
    void* block = AllocateAlignedMemory(2 * sizeof(void*) * count, 8);
    if (block == nullptr) return PE_OUT_OF_MEMORY;
    // With 8-byte pointers and three targets the block has 48 bytes: names in the first 24, nodes
    // in the last 24. Both halves use the target's index, so nodes[i] answers names[i] and belongs
    // to records[i].
    auto** names = static_cast<const char**>(block);
    auto** nodes = static_cast<PNode**>(static_cast<void*>(names + count));
    const PClassDescriptor* nodeClass = GetTypeDescriptor<PNode>();
    for (uint32_t i = 0; i < count; ++i) {
        const PAnimationChannelTarget& target = targets[i];
        const bool asked = target.m_type == PANIMATION_TARGET_SCENE_NODE && records[i].m_kind == 0 &&
                           IsOfClass(target.m_instanceObjectType, nodeClass);
        // A null name keeps the indices aligned while leaving this target out of the search, for
        // instance because an earlier binder has its record.
        names[i] = asked ? target.m_name.text() : nullptr;
        nodes[i] = nullptr;
    }
    // Names up to a '#'; a second target of the same name stays unbound.
    const PResult result = PNodeNameMatcher::match(m_root, names, nodes, count);
    // After a failed match the loop doesn't run at all, so no record is changed, and the block is
    // still freed below.
    for (uint32_t i = 0; result == PE_NOERR && i < count; ++i) {
        if (nodes[i] != nullptr) BindMemory(records[i], &nodes[i]->m_localMatrix, MATRIX_BYTES);
    }
    FreeMemory(block);
    return result;
}

// Binds scene node targets to the matrices of a mesh instance's current pose by comparing names.
// Unlike the scene binder it compares the full name, and several targets of the same name can all
// be bound to the same matrix.
PResult PAnimationChannelTargetBindSceneToMeshInstance::bind(PAnimationNetworkInstanceTarget* records,
                                                             const PAnimationChannelTarget* targets, uint32_t count) {
    if (!HasRecordsFor(records, targets, count)) return PE_NULL_POINTER;
    if (m_meshInstance == nullptr || m_meshInstance->m_mesh == nullptr) return PE_NOERR;
    const PGeometry::PMesh& mesh = *m_meshInstance->m_mesh;
    // Only matrices the mesh names, has a default pose for and the instance poses.
    uint32_t matrices = mesh.m_defaultPose.getCount();
    // The smallest of the three counts is the limit, because one index is used for all of them.
    // With 40 default matrices, 38 names and 40 current ones, only 0 to 37 are considered.
    if (mesh.m_matrixNames.getCount() < matrices) matrices = mesh.m_matrixNames.getCount();
    if (m_meshInstance->m_currentPose.getCount() < matrices) matrices = m_meshInstance->m_currentPose.getCount();
    const PClassDescriptor* nodeClass = GetTypeDescriptor<PNode>();
    for (uint32_t i = 0; i < count; ++i) {
        const PAnimationChannelTarget& target = targets[i];
        if (target.m_type != PANIMATION_TARGET_SCENE_NODE || records[i].m_kind != 0) continue;
        if (!IsOfClass(target.m_instanceObjectType, nodeClass)) continue;
        const char* name = target.m_name.text();
        if (name == nullptr) continue;
        for (uint32_t j = 0; j < matrices; ++j) {
            const char* matrixName = mesh.m_matrixNames[j].text();
            if (matrixName == nullptr || matrixName[0] == '\0' || std::strcmp(matrixName, name) != 0) continue;
            // The search goes on after a match, so if matrices 2 and 5 share the name, the record
            // ends up with matrix 5. The address points into the pose array, and reallocating that
            // array makes it stale.
            BindMemory(records[i], &m_meshInstance->m_currentPose[j], MATRIX_BYTES);
        }
    }
    return PE_NOERR;
}

// Resolves a dotted member path, starting at the binder's class and descending through embedded
// objects to the last component. That component may be an array, in which case the target's
// m_index selects the element; for other members m_index isn't consulted.
PResult PAnimationChannelTargetBindDataMember::bind(PAnimationNetworkInstanceTarget* records,
                                                    const PAnimationChannelTarget* targets, uint32_t count) {
    if (!HasRecordsFor(records, targets, count)) return PE_NULL_POINTER;
    for (uint32_t i = 0; i < count; ++i) {
        const PAnimationChannelTarget& target = targets[i];
        if (target.m_type != PANIMATION_TARGET_DATA_MEMBER || records[i].m_kind != 0) continue;
        if (!AppliesTo(target, m_class)) continue;
        // The object given to the binder takes precedence over the one stored in the target.
        PBase* object = m_object != nullptr ? m_object : target.m_instanceObject;
        const char* path = target.m_name.text();
        if (object == nullptr || path == nullptr || path[0] == '\0') continue;

        // Each component but the last is a member embedded in the one before.
        const PClassDescriptor* current = m_class;
        uint8_t* base = reinterpret_cast<uint8_t*>(object);
        const char* component = path;
        // Stays null on every exit that doesn't resolve the path, and the test after the loop then
        // leaves the record unbound.
        void* address = nullptr;
        uint32_t size = 0;
        for (;;) {
            const char* dot = std::strchr(component, '.');
            const size_t length = dot != nullptr ? size_t(dot - component) : std::strlen(component);
            char name[256];
            // The copy needs room for its terminator, so a component may have at most 255
            // characters. A longer one leaves the target unbound instead of being cut, which could
            // name a different member.
            if (length >= sizeof(name)) break;
            std::memcpy(name, component, length);
            name[length] = '\0';
            const PClassDataMember* member = current->findDataMember(name);
            if (member == nullptr) break;
            if (dot != nullptr) {
                // A pointer or an array on the way is not followed: the target stays unbound.
                const PClassDescriptor* embedded = AsClass(member->m_type);
                if (embedded == nullptr || member->isPointer() || member->asArray() != nullptr) break;
                // Member addresses are computed from an object's base part, not from where its
                // storage begins. The embedded object's storage address is therefore shifted to
                // its base before the next component is looked up in it.
                base = member->addressIn(base) + embedded->storageToBase();
                current = embedded;
                component = dot + 1;
                continue;
            }
            if (const PClassDataMemberArray* array = member->asArray()) {
                const uint32_t elements = array->getCount(base);
                // The element count comes from the object at hand, so the same target can bind for
                // one instance and be refused for another.
                if (target.m_index >= elements) {
                    PrintTTY(2, "Not binding %s:%s because array index (%d) exceeds array size (%d)\n",
                             m_class->m_key, path, int(target.m_index), int(elements));
                    break;
                }
                // An array of pointers is stepped through by pointer size, not by the size of what
                // the pointers refer to. With 16-byte elements, index 3 is 48 bytes past the
                // start.
                const uint32_t elementSize = array->elementsArePointers() ? 8 : array->getElementType()->m_size;
                address = static_cast<uint8_t*>(array->getData(base)) + size_t(elementSize) * target.m_index;
                size = elementSize;
            } else {
                address = member->addressIn(base);
                size = member->isPointer() ? 8 : member->m_type->m_size;
            }
            break;
        }
        // A record covers at most one slot value: a 4-byte float is recorded with 4 bytes, while a
        // 64-byte matrix is recorded with only its first 16.
        if (address != nullptr) BindMemory(records[i], address, size < VALUE_BYTES ? size : VALUE_BYTES);
    }
    return PE_NOERR;
}

// Finds the parameter by name in a buffer's effect variant and binds the place of its value inside
// that buffer. A binder made with a buffer uses it for every target; one made without takes the
// buffer from the target's own instance object.
PResult PAnimationChannelTargetBindShaderParameter::bind(PAnimationNetworkInstanceTarget* records,
                                                         const PAnimationChannelTarget* targets, uint32_t count) {
    if (!HasRecordsFor(records, targets, count)) return PE_NULL_POINTER;
    for (uint32_t i = 0; i < count; ++i) {
        const PAnimationChannelTarget& target = targets[i];
        if (target.m_type != PANIMATION_TARGET_SHADER_PARAMETER || records[i].m_kind != 0) continue;
        PParameterBuffer* buffer = m_buffer;
        if (buffer == nullptr) {
            // The types are compared for equality, so an instance of a derived class supplies no
            // buffer here. A material contributes the parameter buffer it refers to.
            if (target.m_instanceObjectType == GetTypeDescriptor<PParameterBuffer>()) {
                buffer = FromBase<PParameterBuffer>(target.m_instanceObject);
            } else if (target.m_instanceObjectType == GetTypeDescriptor<PMaterial>()) {
                PMaterial* material = FromBase<PMaterial>(target.m_instanceObject);
                buffer = material != nullptr ? material->m_parameterBuffer : nullptr;
            }
        }
        if (buffer == nullptr) continue;
        const PRendering::PShaderParameterDefinition* definition =
            PRendering::FindShaderParameter(buffer->m_effectVariant, target.m_name.text());
        if (definition == nullptr) continue;
        // The place the buffer's checked write gives a value: never a record, never the header.
        uint32_t size = 0;
        uint8_t* place = PParameterBuffer::getValuePlace(buffer, definition, &size);
        if (place == nullptr) continue;
        BindMemory(records[i], place, size < VALUE_BYTES ? size : VALUE_BYTES);
    }
    return PE_NOERR;
}

PResult PAnimationChannelTargetBindFunction::bind(PAnimationNetworkInstanceTarget* records,
                                                  const PAnimationChannelTarget* targets, uint32_t count) {
    if (!HasRecordsFor(records, targets, count)) return PE_NULL_POINTER;
    for (uint32_t i = 0; i < count; ++i) {
        if (targets[i].m_type != PANIMATION_TARGET_FUNCTION || records[i].m_kind != 0) continue;
        // Static functions need no object, so the class alone is enough to resolve the target, and
        // the record gets just the function.
        const PClassMethod* function = FindCallable(targets[i], m_class, false);
        if (function == nullptr) continue;
        records[i].m_kind = PAnimationNetworkInstanceTarget::FUNCTION;
        records[i].m_function = function;
    }
    return PE_NOERR;
}

PResult PAnimationChannelTargetBindMethod::bind(PAnimationNetworkInstanceTarget* records,
                                                const PAnimationChannelTarget* targets, uint32_t count) {
    if (!HasRecordsFor(records, targets, count)) return PE_NULL_POINTER;
    for (uint32_t i = 0; i < count; ++i) {
        if (targets[i].m_type != PANIMATION_TARGET_METHOD || records[i].m_kind != 0) continue;
        const PClassMethod* method = FindCallable(targets[i], m_class, true);
        if (method == nullptr) continue;
        records[i].m_kind = PAnimationNetworkInstanceTarget::METHOD;
        records[i].m_method = method;
        // As with data members, the binder's object comes before the target's own. The method was
        // looked up through the binder's class, so the object has to be of that class.
        records[i].m_object = m_object != nullptr ? m_object : targets[i].m_instanceObject;
    }
    return PE_NOERR;
}

// ---- Building the binders of an instance list ----

ZODIV_WRAPPED_CLASS(PAnimationNetworkInstanceTarget) {}

namespace {

// The values index the lists of PBinderLists, and their order becomes the order of the finished
// binder array. Moving an entry changes which binder comes first: a scene node binder now precedes
// a mesh instance binder for the same kind of target. KIND_COUNT has to stay last.
enum PBinderKind : uint32_t { SCENE, DATA_MEMBER, SHADER_PARAMETER, FUNCTION, METHOD, SCENE_TO_MESH, KIND_COUNT };

// Owns the binders while they are being built. Whatever is still listed at destruction is deleted,
// which cleans up after a build that stops halfway.
struct PBinderLists {
    PArray<PAnimationChannelTargetBind*, 8> m_lists[KIND_COUNT];

    ~PBinderLists() {
        for (auto& list : m_lists) {
            for (PAnimationChannelTargetBind* binder : list) delete binder;
        }
    }
    // 13 when the binder or the list cannot grow.
    PResult add(PBinderKind kind, PAnimationChannelTargetBind* binder) {
        if (binder == nullptr) return PE_OUT_OF_MEMORY;
        const PResult result = m_lists[kind].append(binder);
        // Ownership passes to this call even when it fails. The destructor can't reach a binder
        // that was not appended, so it is deleted here and callers must not use it again.
        if (result != PE_NOERR) delete binder;
        return result;
    }
};

// Goes through the set's targets and adds the binders each kind calls for, stopping at the first
// error. Binders already added stay in the lists for their owner to delete or move.
PResult BuildBinders(PBinderLists& binders, const PAnimationSet& set, const PArray<PTypedObject, 8>& instances) {
    const PClassDescriptor* nodeClass = GetTypeDescriptor<PNode>();
    PClassDescriptor* meshInstanceClass = GetTypeDescriptor<PMeshInstance>();
    PClassDescriptor* parameterBufferClass = GetTypeDescriptor<PParameterBuffer>();
    // Scene and shader binders aren't tied to one target's class and serve all targets of their
    // kind, so the first suitable target creates them and later ones add nothing.
    bool sceneDone = false;
    bool shaderDone = false;
    PResult result = PE_NOERR;
    for (uint32_t t = 0; t < set.m_targets.getCount() && result == PE_NOERR; ++t) {
        const PAnimationChannelTarget& target = set.m_targets[t];
        PClassDescriptor* c = target.m_instanceObjectType;
        switch (target.m_type) {
        case PANIMATION_TARGET_SCENE_NODE:
            // A scene target of another class doesn't set the flag, so a later target of exactly
            // the node class can still create the binders.
            if (sceneDone || c != nodeClass) break;
            sceneDone = true;
            for (const PTypedObject& entry : instances) {
                if (result != PE_NOERR) break;
                if (IsOfClass(entry.m_classDescriptor, nodeClass)) {
                    result = binders.add(SCENE, new PAnimationChannelTargetBindScene(entry.asNode()));
                } else if (IsOfClass(entry.m_classDescriptor, meshInstanceClass)) {
                    result = binders.add(SCENE_TO_MESH, new PAnimationChannelTargetBindSceneToMeshInstance(
                                                            FromBase<PMeshInstance>(entry.m_object)));
                }
            }
            break;
        case PANIMATION_TARGET_DATA_MEMBER:
            for (const PTypedObject& entry : instances) {
                if (result != PE_NOERR) break;
                // Each matching instance gets its own binder, in instance order, so when two
                // instances could both take a target the earlier one is asked first.
                if (!IsOfClass(entry.m_classDescriptor, c)) continue;
                if (c == meshInstanceClass) {
                    const PMeshInstance* meshInstance = FromBase<PMeshInstance>(entry.m_object);
                    // A mesh instance whose current pose has no storage gets no data member
                    // binder.
                    if (meshInstance == nullptr || meshInstance->m_currentPose.getData() == nullptr) continue;
                }
                result = binders.add(DATA_MEMBER, new PAnimationChannelTargetBindDataMember(c, entry.m_object));
            }
            break;
        case PANIMATION_TARGET_METHOD:
            for (const PTypedObject& entry : instances) {
                if (result != PE_NOERR) break;
                if (IsOfClass(entry.m_classDescriptor, c)) {
                    result = binders.add(METHOD, new PAnimationChannelTargetBindMethod(c, entry.m_object));
                }
            }
            break;
        case PANIMATION_TARGET_FUNCTION: {
            // A function binder depends on nothing but its class, so one per class is enough. The
            // cast below is valid because only function binders are put into this list.
            bool seen = false;
            for (PAnimationChannelTargetBind* binder : binders.m_lists[FUNCTION]) {
                seen = seen || static_cast<PAnimationChannelTargetBindFunction*>(binder)->m_class == c;
            }
            if (!seen) result = binders.add(FUNCTION, new PAnimationChannelTargetBindFunction(c));
            break;
        }
        case PANIMATION_TARGET_SHADER_PARAMETER:
            if (shaderDone) break;
            shaderDone = true;
            // The binder without a buffer is added first, so the object stored in a target is
            // tried before the supplied instances. The binders for supplied parameter buffers then
            // get the targets that are still unbound. An error from this add is caught by the
            // check at the top of the loop.
            result = binders.add(SHADER_PARAMETER, new PAnimationChannelTargetBindShaderParameter(nullptr));
            for (const PTypedObject& entry : instances) {
                if (result != PE_NOERR) break;
                if (IsOfClass(entry.m_classDescriptor, parameterBufferClass)) {
                    result = binders.add(SHADER_PARAMETER, new PAnimationChannelTargetBindShaderParameter(
                                                               FromBase<PParameterBuffer>(entry.m_object)));
                }
            }
            break;
        default:
            break;
        }
    }
    return result;
}

}  // namespace

PAnimationChannelTargetBinders::~PAnimationChannelTargetBinders() { clear(); }

// The array owns its binders. Detaching it after the deletes keeps a later clear or the destructor
// from deleting them again.
void PAnimationChannelTargetBinders::clear() {
    for (PAnimationChannelTargetBind* binder : m_binders) delete binder;
    m_binders.setArray(nullptr, 0);
}

// Replaces all binders. The old ones go first, so an error while creating the new ones leaves the
// object without binders instead of with outdated ones.
PResult PAnimationChannelTargetBinders::build(const PAnimationSet& set, const PArray<PTypedObject, 8>& instances) {
    clear();
    PBinderLists lists;
    PResult result = BuildBinders(lists, set, instances);
    if (result != PE_NOERR) return result;
    uint32_t total = 0;
    for (const auto& list : lists.m_lists) total += list.getCount();
    // Sized before any binder moves: if this fails, the kind lists still own everything and delete
    // it on return.
    result = m_binders.resize(total);
    if (result != PE_NOERR) return result;
    // The binders move over: the kind lists forget them.
    uint32_t n = 0;
    // Lists are appended in PBinderKind order. One scene binder and two shader parameter binders
    // give a total of 3 and land at index 0, 1 and 2.
    for (auto& list : lists.m_lists) {
        for (PAnimationChannelTargetBind* binder : list) m_binders[n++] = binder;
        // Otherwise the destructor of the lists would delete binders that m_binders now owns.
        list.setArray(nullptr, 0);
    }
    return PE_NOERR;
}

}  // namespace Zodiv::PAnimation
