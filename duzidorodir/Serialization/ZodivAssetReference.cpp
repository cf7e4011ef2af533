// The asset registry, references and imports, and the resolution of a
// batch of freshly loaded clusters.
#include "Serialization/ZodivAssetReference.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <new>

#include "Serialization/ZodivClassDescriptorDynamicLoad.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivLoadedLinks.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "ZodivClassDescriptorDynamic.h"
#include "ZodivPrint.h"
#include "ZodivThread.h"
#include "ZodivUtility.h"

namespace Zodiv {

namespace {

// The registry. Its lock is the engine's (GetAssetRegistryLock): start-up
// initialises it and shut-down destroys it, so the registry initialises it
// whenever it finds it down (tools and tests run without the engine, and a
// registry used after shut-down must not lock a closed lock). The set-up is
// serialised so that two first users cannot both create it.
struct PAssetRegistry {
    PRedBlackTree m_tree;
};

PAssetRegistry& Registry() {
    static PAssetRegistry s_registry;
    return s_registry;
}

PMutex& RegistryLock() {
    static std::mutex s_setUp;
    PMutex& lock = GetAssetRegistryLock();
    std::lock_guard<std::mutex> guard(s_setUp);
    lock.initialise();  // does nothing when already initialised
    return lock;
}

class PRegistryLock {
public:
    PRegistryLock() : m_lock(RegistryLock()) { m_lock.lockNonRecursive(); }
    ~PRegistryLock() { m_lock.unlockNonRecursive(); }
    PRegistryLock(const PRegistryLock&) = delete;
    PRegistryLock& operator=(const PRegistryLock&) = delete;

private:
    PMutex& m_lock;
};

// The node sits at the start of the reference.
PAssetReference* FromNode(PRedBlackTreeNode* node) { return reinterpret_cast<PAssetReference*>(node); }

int CompareNoCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}

int Order(uint32_t hashA, const char* a, uint32_t hashB, const char* b) {
    if (hashA != hashB) return hashA < hashB ? -1 : 1;
    return PAssetReference::CompareIds(a, b);
}

}  // namespace

// ---- Ids ----

uint32_t PAssetReference::HashId(const char* id) {
    uint32_t hash = 1973;
    if (!id) return hash;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(id);
    while (*p) {
        const uint8_t lead = *p;
        uint32_t extra = 0;
        uint32_t code = lead;
        if (lead >= 0xFC) extra = 5, code = lead & 0x01;
        else if (lead >= 0xF8) extra = 4, code = lead & 0x03;
        else if (lead >= 0xF0) extra = 3, code = lead & 0x07;
        else if (lead >= 0xE0) extra = 2, code = lead & 0x0F;
        else if (lead >= 0xC0) extra = 1, code = lead & 0x1F;
        ++p;
        for (uint32_t i = 0; i < extra && *p; ++i, ++p) code = (code << 6) | (*p & 0x3F);
        hash = hash * 33 + (code & 31);
    }
    return hash;
}

int PAssetReference::CompareIds(const char* a, const char* b) {
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    const char* hashA = std::strrchr(a, '#');
    const char* hashB = std::strrchr(b, '#');
    if (!hashA || !hashB) return CompareNoCase(a, b, size_t(-1));
    // The name after '#' counts as written; the path before it in any case.
    const int names = std::strcmp(hashA + 1, hashB + 1);
    if (names) return names < 0 ? -1 : 1;
    const size_t lengthA = size_t(hashA - a), lengthB = size_t(hashB - b);
    if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
    return CompareNoCase(a, b, lengthA);
}

// ---- References ----

PAssetReference::PAssetReference(const char* id, PBase* asset, PClassDescriptor* assetType, PCluster* cluster)
    : m_asset(asset), m_assetType(assetType), m_cluster(cluster) {
    if (id) m_id.assign(id);
    registerReference();
}

PAssetReference::~PAssetReference() {
    if (isRegistered()) {
        PRegistryLock lock;
        Registry().m_tree.removeNode(&m_node);
    }
    m_node.unlink();
}

PResult PAssetReference::registerReference() {
    const char* id = m_id.text();
    if (!id) return PE_NOT_INITIALIZED;
    m_key.m_hash = HashId(id);
    m_key.m_key = id;
    PRegistryLock lock;
    PRedBlackTree& tree = Registry().m_tree;
    PRedBlackTreeNode* parent = tree.header();
    PRedBlackTreeNode* node = tree.root();
    bool left = true;
    while (node != tree.nil()) {
        const PAssetReference* other = FromNode(node);
        const int order = Order(m_key.m_hash, id, other->m_key.m_hash, other->m_key.m_key);
        if (order == 0) return PE_DUPLICATE;
        parent = node;
        left = order < 0;
        node = left ? node->m_left : node->m_right;
    }
    tree.insertLeaf(parent, left, &m_node);
    return PE_NOERR;
}

PAssetReference* PAssetReference::Create(const char* id, PBase* asset, PClassDescriptor* assetType, PCluster* cluster) {
    if (!cluster) return nullptr;
    PClassDescriptor* descriptor = GetTypeDescriptor<PAssetReference>();
    PInstanceList* list = cluster->allocateInstanceList(1, descriptor, 0);
    if (!list) return nullptr;
    PAssetReference* reference = new (list->m_storage) PAssetReference(id, asset, assetType, cluster);
    if (reference->getID()) return reference;
    cluster->releaseObject(reference);
    return nullptr;
}

PAssetReference* PAssetReference::Find(const char* id) {
    if (!id) return nullptr;
    const uint32_t hash = HashId(id);
    PRegistryLock lock;
    PRedBlackTree& tree = Registry().m_tree;
    PRedBlackTreeNode* node = tree.root();
    while (node != tree.nil()) {
        PAssetReference* other = FromNode(node);
        const int order = Order(hash, id, other->m_key.m_hash, other->m_key.m_key);
        if (order == 0) return other;
        node = order < 0 ? node->m_left : node->m_right;
    }
    return nullptr;
}

PAssetReference* PAssetReference::GetAssetReferenceByAsset(const void* object) {
    if (!object) return nullptr;
    PRegistryLock lock;
    PRedBlackTree& tree = Registry().m_tree;
    for (PRedBlackTreeNode* n = tree.first(); n != tree.nil(); n = tree.next(n))
        if (FromNode(n)->m_asset == object) return FromNode(n);
    return nullptr;
}

PTypedObject PAssetReference::getAsset() const {
    PTypedObject result;
    result.m_object = m_asset;
    result.m_classDescriptor = m_assetType ? m_assetType : GetTypeDescriptor<PBase>();
    return result;
}

PResult PAssetReference::RegisterLoaded(PInstanceList* list) {
    // The nodes' bytes came from the default image: every one starts
    // unlinked first, so that the references a refused registration leaves
    // behind are destroyed as never registered.
    for (uint32_t i = 0; i < list->m_count; ++i) {
        PAssetReference* reference = static_cast<PAssetReference*>(list->objectAtIndex(i));
        if (!reference) continue;
        reference->m_node.unlink();
        reference->m_cluster = list->m_cluster;
    }
    for (uint32_t i = 0; i < list->m_count; ++i) {
        PAssetReference* reference = static_cast<PAssetReference*>(list->objectAtIndex(i));
        if (!reference) continue;
        const PResult result = reference->registerReference();
        if (result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

// ---- Imports ----

PResult PAssetReferenceImport::ChainSlot(void** slot, const void* data, uint32_t size, const void* loadContext) {
    const auto* context = static_cast<const PSerialization::PBinary::PUserFixupContext*>(loadContext);
    if (!context || !slot) return PE_INSUFFICIENT_INFO;
    PClassDescriptor* importClass = GetTypeDescriptor<PAssetReferenceImport>();
    PInstanceList* imports = nullptr;
    for (uint32_t i = 0; i < context->m_listCount && !imports; ++i)
        if (context->m_lists[i] && context->m_lists[i]->m_classDescriptor == importClass) imports = context->m_lists[i];
    if (!imports) return PE_INSUFFICIENT_INFO;
    if (size < 2) return PE_CORRUPT;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    PAssetReferenceImport* import =
        static_cast<PAssetReferenceImport*>(imports->objectAtIndex(uint32_t(bytes[0]) << 8 | bytes[1]));
    if (!import) return PE_NOT_FOUND;
    void* head = import->m_chain;
    std::memcpy(slot, &head, sizeof(head));
    import->m_chain = slot;
    return PE_NOERR;
}

namespace {

// Whether the published object is an object of the class. A reference loaded
// with its cluster names its object's class in a member the file wrote: where
// the object is one of that cluster's, its list tells what it is.
bool PublishesA(const PAssetReference* found, PClassDescriptor* wanted) {
    const PClassDescriptor* type = found->m_assetType;
    if (!type || !type->isTypeOf(wanted)) return false;
    const uint8_t* asset = reinterpret_cast<const uint8_t*>(found->m_asset);
    PCluster* home = found->getCluster();
    if (!asset || !home || !home->listHoldingRange(asset, 1)) return true;
    return PSerialization::PBinary::ClassOfLinkedObject(home, asset - wanted->m_offsetToBase, wanted) != nullptr;
}

}  // namespace

PResult PAssetReferenceImport::resolve() {
    if (!m_chain) return PE_NOERR;
    PClassDescriptor* target = m_targetAssetType ? m_targetAssetType : GetTypeDescriptor<PBase>();
    const char* id = m_id.text();
    uint8_t* value = nullptr;
    PResult result = PE_NOERR;
    if (PAssetReference* found = PAssetReference::Find(id); found && PublishesA(found, target)) {
        value = reinterpret_cast<uint8_t*>(found->m_asset);
    } else if (found) {
        // Typed links would reach into an object of another class: the import
        // is refused, and its slots take the fallback until the cluster goes.
        const PClassDescriptor* type = found->m_assetType;
        PrintTTY(PTTY_ERROR, "Found asset %s of wrong type, wanted %s, got %s\n", id, target->m_name,
                 type && type->m_name ? type->m_name : "UNKNOWN");
        value = static_cast<uint8_t*>(target->getDefaultInstance());
        result = PE_CORRUPT;
    } else {
        PrintTTY(PTTY_MESSAGE, "Failed to find asset %s of type %s, using fallback\n", id ? id : "", target->m_name);
        value = static_cast<uint8_t*>(target->getDefaultInstance());
    }
    // Pointers point at the class's part, not its base part.
    fillChain(value ? value - target->m_offsetToBase : nullptr);
    return result;
}

void PAssetReferenceImport::fillChain(void* value) {
    void** slot = m_chain;
    while (slot) {
        void* next;
        std::memcpy(&next, slot, sizeof(next));
        std::memcpy(slot, &value, sizeof(value));
        slot = static_cast<void**>(next);
    }
    m_chain = nullptr;
}

namespace {

// Whether one of the two clusters owns the other (through the chain of
// children): the chain's lists all go before any class of it, so a class of
// one serves the other's objects as long as they live. Any other publisher
// may go first.
bool LifetimesTied(const PCluster* cluster, const PCluster* publisher) {
    if (!cluster || !publisher) return false;
    for (const PCluster* c = cluster; c; c = c->getChild())
        if (c == publisher) return true;
    for (const PCluster* c = publisher; c; c = c->getChild())
        if (c == cluster) return true;
    return false;
}

// The registered class published under an id equal to the class's name and
// imported by the cluster as a class, when it is another class than this one
// and its cluster lives as long as this one.
PClassDescriptor* PublishedClass(PCluster* cluster, const PClassDescriptor* own) {
    PClassDescriptor* importClass = GetTypeDescriptor<PAssetReferenceImport>();
    PClassDescriptor* descriptorClass = GetTypeDescriptor<PClassDescriptor>();
    PClassDescriptor* dynamicClass = GetTypeDescriptor<PClassDescriptorDynamic>();
    const uint32_t nameHash = PAssetReference::HashId(own->m_name);
    for (PInstanceList* l = cluster->firstInstanceList(); l; l = cluster->nextInstanceList(l)) {
        if (!l->m_objectsLive || !l->m_classDescriptor->isTypeOf(importClass)) continue;
        for (uint32_t i = 0; i < l->m_count; ++i) {
            const auto* import = static_cast<const PAssetReferenceImport*>(l->objectAtIndex(i));
            if (!import || !import->m_targetAssetType || !import->m_targetAssetType->isTypeOf(descriptorClass)) continue;
            const char* id = import->m_id.text();
            if (!id || PAssetReference::HashId(id) != nameHash || PAssetReference::CompareIds(id, own->m_name) != 0)
                continue;
            PAssetReference* found = PAssetReference::Find(id);
            if (!found || !found->m_asset || !found->m_assetType || !found->m_assetType->isTypeOf(dynamicClass)) continue;
            auto* published = reinterpret_cast<PClassDescriptor*>(reinterpret_cast<uint8_t*>(found->m_asset) -
                                                                  found->m_assetType->m_offsetToBase);
            if (published != own && LifetimesTied(cluster, found->getCluster())) return published;
        }
    }
    return nullptr;
}

}  // namespace

void PAssetReferenceImport::ShareClasses(PCluster* cluster) {
    PClassDescriptor* own = cluster->firstClass();
    while (own) {
        PClassDescriptor* next = cluster->nextClass(own);
        PClassDescriptor* published = own->m_name ? PublishedClass(cluster, own) : nullptr;
        // Objects laid out for one class are handed only to a class of the same layout.
        if (published && (own->m_flags & PClassDescriptor::FLAG_DYNAMIC) && HasSameLayout(published, own)) {
            for (PInstanceList* l = cluster->firstInstanceList(); l; l = cluster->nextInstanceList(l)) {
                if (l->m_classDescriptor != own) continue;
                l->m_classDescriptor = published;
                l->m_freeSlots.m_name = published->m_name;  // the pool must not keep the old name
            }
            HandOverClass(cluster, own, published);
            delete own;
        }
        own = next;
    }
}

// ---- Reflection ----

namespace {

class PClassDescriptorAssetReference final : public PClassDescriptorAbstract<PAssetReference> {
public:
    using PClassDescriptorAbstract::PClassDescriptorAbstract;
    bool constructInPlace(void* blockStart) const override {
        new (blockStart) PAssetReference(nullptr, static_cast<PBase*>(GetTypeDescriptor<PBase>()->getDefaultInstance()),
                                         GetTypeDescriptor<PBase>());
        return true;
    }
    bool destructInPlace(void* baseAddress) const override {
        objectAt(baseAddress)->~PAssetReference();
        return true;
    }
    PResult postLoad(PInstanceList* list) override { return PAssetReference::RegisterLoaded(list); }
};

}  // namespace

PClassDescriptor* ZodivClassDescriptorOf(const PAssetReference*) {
    static PClassDescriptorAssetReference s_descriptor("PAssetReference", GetTypeDescriptor<PBase>(),
                                                       ParentOffsetOf<PAssetReference, PBase>(),
                                                       ZODIV_REGISTER_FUNCTION(PAssetReference));
    static const bool s_flags = [] {
        s_descriptor.m_flags = (s_descriptor.m_flags & ~PClassDescriptor::FLAG_ABSTRACT) |
                               PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR;
        return true;
    }();
    (void)s_flags;
    return &s_descriptor;
}
[[maybe_unused]] static PClassDescriptor* const s_referenceBuiltBeforeMain =
    ZodivClassDescriptorOf(static_cast<const PAssetReference*>(nullptr));

ZODIV_REGISTRATION_BODY(PAssetReference) {
    ZODIV_MEMBER(m_id, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_asset, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_assetType, PCLASSMEMBER_READ_ONLY);
    ZODIV_METHOD(getID);
    ZODIV_METHOD(getAsset);
    ZODIV_METHOD(getAssetType);
    ZODIV_FUNCTION(GetAssetReferenceByAsset);
}

ZODIV_CONCRETE_CLASS(PAssetReferenceImport, PBase) {
    ZODIV_MEMBER(m_targetAssetType, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_id, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PClusterDependencyList, PBase) { ZODIV_MEMBER(m_dependencyList, PCLASSMEMBER_HIDDEN); }

// ---- Clusters ----

PResult PCluster::resolveAssetReferences(PCluster* chain) {
    PClassDescriptor* importClass = GetTypeDescriptor<PAssetReferenceImport>();
    // Every import is resolved, a refused one too: no slot keeps a chain link.
    PResult refused = PE_NOERR;
    for (PCluster* c = chain; c; c = c->m_child) {
        if (c->m_state & STATE_REFERENCES_RESOLVED) continue;
        for (PInstanceList* l = c->firstInstanceList(); l; l = c->nextInstanceList(l)) {
            if (!l->m_objectsLive || !l->m_classDescriptor->isTypeOf(importClass)) continue;
            for (uint32_t i = 0; i < l->m_count; ++i)
                if (void* object = l->objectAtIndex(i))
                    if (const PResult result = static_cast<PAssetReferenceImport*>(object)->resolve();
                        result != PE_NOERR && refused == PE_NOERR)
                        refused = result;
        }
        c->m_state |= STATE_REFERENCES_RESOLVED;
    }
    return refused;
}

namespace PFramework {

PResult ResolveLoadedClusters(PCluster* const* clusters, uint32_t count) {
    if (!clusters) return count ? PE_NULL_POINTER : PE_NOERR;
    // Every cluster's imports are resolved before a refusal is returned: a
    // slot left holding its chain would be torn down as a link.
    PResult refused = PE_NOERR;
    for (uint32_t i = 0; i < count; ++i)
        if (const PResult result = PCluster::resolveAssetReferences(clusters[i]);
            result != PE_NOERR && refused == PE_NOERR)
            refused = result;
    if (refused != PE_NOERR) return refused;
    for (uint32_t i = 0; i < count; ++i) {
        const PResult result = PCluster::finish(clusters[i]);
        if (result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

}  // namespace PFramework

}  // namespace Zodiv
