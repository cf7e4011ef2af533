// Links of loaded objects: where they land, and whether their chains end.
#include "Serialization/ZodivLoadedLinks.h"

#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivClassDescriptor.h"
#include "ZodivDataMemberArray.h"
#include "ZodivPrint.h"

namespace Zodiv::PSerialization::PBinary {

namespace {

// Embedded objects nest a few levels at most; a deeper search has lost its way.
constexpr uint32_t MAX_EMBEDDING = 16;

// Among the objects that the object of class `owner` (base part at `ownerBase`)
// holds by value, at any depth: the class of the one whose base part lies at `base`.
PClassDescriptor* EmbeddedClassAt(PClassDescriptor* owner, const uint8_t* ownerBase, const uint8_t* base,
                                  PClassDescriptor* wanted, uint32_t depth) {
    if (depth > MAX_EMBEDDING) return nullptr;
    for (PClassDescriptor* c = owner; c; c = c->getParent()) {
        for (PClassDataMember* m = c->firstDataMember(); m; m = c->nextDataMember(m)) {
            const uint32_t kind = m->getArrayKind();
            if (m->isPointer() || (kind != PARRAY_NONE && kind != PARRAY_FIXED_SIZE)) continue;
            PType* type = kind == PARRAY_NONE ? m->m_type : m->asArray()->getElementType();
            PClassDescriptor* embedded = type ? type->asClassDescriptor() : nullptr;
            if (!embedded || embedded->m_size == 0) continue;
            const uint32_t count = kind == PARRAY_NONE ? 1 : m->asArray()->getCount(ownerBase);
            const uint8_t* first = m->addressIn(ownerBase);
            if (base < first || uint64_t(base - first) >= uint64_t(count) * embedded->m_size) continue;
            const uint8_t* element = first + uint64_t(base - first) / embedded->m_size * embedded->m_size;
            const uint8_t* elementBase = element + embedded->m_offsetToBase;
            if (elementBase == base && embedded->isTypeOf(wanted)) return embedded;
            return EmbeddedClassAt(embedded, elementBase, base, wanted, depth + 1);
        }
    }
    return nullptr;
}

}  // namespace

PClassDescriptor* ClassOfLinkedObject(PCluster* cluster, const void* object, PClassDescriptor* wanted) {
    if (!cluster || !object || !wanted) return nullptr;
    const uint8_t* base = static_cast<const uint8_t*>(object) + wanted->m_offsetToBase;
    for (PInstanceList* list = cluster->firstInstanceList(); list; list = cluster->nextInstanceList(list)) {
        PClassDescriptor* c = list->m_classDescriptor;
        // The list whose objects' bytes hold the address: lists lie side by
        // side, and the base parts of their classes lie at other offsets.
        const uint8_t* storage = static_cast<const uint8_t*>(list->m_storage);
        if (!c || !storage || base < storage || uint64_t(base - storage) >= uint64_t(list->m_count) * list->slotSize())
            continue;
        const uint64_t index = uint64_t(base - storage) / list->slotSize();
        const uint8_t* owner = static_cast<const uint8_t*>(list->objectAtIndex(uint32_t(index)));
        if (!owner) return nullptr;  // a free slot
        if (owner == base && c->isTypeOf(wanted)) return c;
        return EmbeddedClassAt(c, owner, base, wanted, 0);
    }
    return nullptr;
}

PLinkedChains::PLinkedChains(PCluster* cluster, PClassDescriptor* linkedClass)
    : m_cluster(cluster), m_class(linkedClass) {
    if (!cluster) return;
    PClassDescriptor* importClass = GetTypeDescriptor<PAssetReferenceImport>();
    for (PInstanceList* list = cluster->firstInstanceList(); list; list = cluster->nextInstanceList(list)) {
        if (list->m_classDescriptor != importClass) continue;
        for (uint32_t i = 0; i < list->m_count; ++i) {
            const void* base = list->objectAtIndex(i);
            if (!base) continue;
            const auto* import = static_cast<const PAssetReferenceImport*>(static_cast<const PBase*>(base));
            // Each slot of the chain holds the next; a slot met again ends the walk.
            for (void** slot = import->m_chain; slot && m_imported.insert(slot).second;)
                slot = static_cast<void**>(*slot);
        }
    }
}

PResult RefuseLinkedObject(const char* area, const PInstanceList* list, uint32_t index, const char* what) {
    const PClassDescriptor* c = list ? list->m_classDescriptor : nullptr;
    PrintTTY(PTTY_ERROR, "%s links of the cluster do not hold together: %s %u: %s\n", area,
             c && c->getName() ? c->getName() : "object", index, what);
    return PE_CORRUPT;
}

}  // namespace Zodiv::PSerialization::PBinary
