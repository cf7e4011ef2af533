#pragma once
// Named semantics: value types whose every value is one static object with a
// unique name. Code compares values by address; files store them by name.
//
// Each type T keeps one registry, an unsorted list whose head is the latest
// registration, and one type descriptor that lets T be the type of reflected
// data members. A type is declared in its header, in its own namespace:
//
//   class PInputKeySemantic : public PNamedSemantic<PInputKeySemantic> { ... };
//   ZODIV_DECLARE_NAMED_SEMANTIC(PInputKeySemantic);
//
// and defined once in its .cpp, where its objects live:
//
//   ZODIV_DEFINE_NAMED_SEMANTIC(PInputKeySemantic, "PInputKeySemantic",
//                               "Zodiv::PInputs::PInputKeySemantic", PNAMED_SEMANTIC_REPORTS);
//
// Registries that grow at run time derive T from PNamedSemanticDynamic<T> and
// use the _DYNAMIC forms, which also give the type its two record pools.
#include <cstdint>
#include <new>
#include <type_traits>

#include "ZodivArray.h"
#include "ZodivFreelist.h"
#include "ZodivReflectBase.h"
#include "ZodivResult.h"
#include "ZodivType.h"

namespace Zodiv {

// Root of every named-semantic object: the name (static text, not owned).
class PNamedSemanticBase {
public:
    constexpr explicit PNamedSemanticBase(const char* name) : m_name(name) {}
    PNamedSemanticBase(const PNamedSemanticBase&) = delete;
    PNamedSemanticBase& operator=(const PNamedSemanticBase&) = delete;
    virtual ~PNamedSemanticBase() = default;

    const char* getName() const { return m_name; }

    const char* m_name;
};

// The link to the next object of the same registry.
template <class T>
class PSimpleListElement {
public:
    T* m_next = nullptr;
};

// Whether a registry prints the objects it refuses.
enum PNamedSemanticReports : bool { PNAMED_SEMANTIC_SILENT = false, PNAMED_SEMANTIC_REPORTS = true };

template <class T>
class PNamedSemantic;

// The registry of T: the list head and how refusals are reported. Constant-
// initialised, so it is empty and usable before any initialiser runs.
template <class T>
struct PNamedSemanticRegistry {
    PNamedSemantic<T>* m_head;
    const char* m_registerFunction;  // the registering operation's full name, for reports
    PNamedSemanticReports m_reports;
};

// The two record pools of a growing registry: objects, and their name buffers.
struct PNamedSemanticPools {
    PFreelist m_objects;
    PFreelist m_names;
};

// Shared by every registry (ZodivNamedSemantic.cpp).
namespace PNamedSemanticDetail {
bool NamesEqual(const char* a, const char* b);
bool NamesEqualIgnoringCase(const char* a, const char* b);
void ReportUnnamedObject(const char* function);
void ReportDuplicateObject(const char* function, const char* name);
void WarnDynamicCreation(const char* text);
// Sizes the array for count pointers (zeroed) unless its count word is count
// already. 13, unchanged, when storage cannot be had; reports it when asked.
PResult SizeObjectArray(PArray<void*>& objects, uint32_t count, bool reports);
}  // namespace PNamedSemanticDetail

template <class T>
class PNamedSemantic : public PNamedSemanticBase, public PSimpleListElement<PNamedSemantic<T>> {
public:
    constexpr explicit PNamedSemantic(const char* name) : PNamedSemanticBase(name) {}
    // A registered object leaves its registry when it goes.
    ~PNamedSemantic() override { UnregisterObject(this); }

    static PNamedSemanticRegistry<T>& Registry() { return ZodivNamedSemanticRegistryOf(static_cast<const T*>(nullptr)); }

    // 0 linked in as the new head; 17 no name; 18 the name is taken (the first
    // object stays). A refused object stays unlinked and unchanged.
    static PResult RegisterObject(PNamedSemantic* object) {
        PNamedSemanticRegistry<T>& registry = Registry();
        if (object->m_name == nullptr) {
            if (registry.m_reports) PNamedSemanticDetail::ReportUnnamedObject(registry.m_registerFunction);
            return PE_INSUFFICIENT_DATA;
        }
        for (PNamedSemantic* node = registry.m_head; node != nullptr; node = node->m_next) {
            if (PNamedSemanticDetail::NamesEqual(object->m_name, node->m_name)) {
                if (registry.m_reports) {
                    PNamedSemanticDetail::ReportDuplicateObject(registry.m_registerFunction, object->m_name);
                }
                return PE_DUPLICATE;
            }
        }
        object->m_next = registry.m_head;
        registry.m_head = object;
        return PE_NOERR;
    }

    // Unlinks the object; one that is not in the list is left alone.
    static void UnregisterObject(PNamedSemantic* object) {
        for (PNamedSemantic** link = &Registry().m_head; *link != nullptr; link = &(*link)->m_next) {
            if (*link == object) {
                *link = object->m_next;
                object->m_next = nullptr;
                return;
            }
        }
    }

    // The object of exactly that name (case-sensitive), or null; null for a null text.
    static T* FindObject(const char* text) {
        if (text == nullptr) return nullptr;
        for (PNamedSemantic* node = Registry().m_head; node != nullptr; node = node->m_next) {
            if (PNamedSemanticDetail::NamesEqual(text, node->m_name)) return static_cast<T*>(node);
        }
        return nullptr;
    }

    // The registry as an array, latest registration first. 0, or 13 with the
    // array unchanged.
    static PResult GetAllObjects(PArray<void*>& objects) {
        PNamedSemanticRegistry<T>& registry = Registry();
        uint32_t count = 0;
        for (PNamedSemantic* node = registry.m_head; node != nullptr; node = node->m_next) ++count;
        PResult result = PNamedSemanticDetail::SizeObjectArray(objects, count, registry.m_reports);
        if (result != PE_NOERR) return result;
        uint32_t i = 0;
        for (PNamedSemantic* node = registry.m_head; node != nullptr; node = node->m_next) {
            objects[i++] = static_cast<T*>(node);
        }
        return PE_NOERR;
    }
};

// A registry that grows at run time: a name not yet registered gets a new
// object. T must be constructible from its name.
template <class T>
class PNamedSemanticDynamic : public PNamedSemantic<T> {
public:
    using PNamedSemantic<T>::PNamedSemantic;

    // The object of that name, compared without regard to case; created and
    // registered when missing. Null for a null text, a name longer than the
    // type's name buffers, or when the pools cannot grow.
    static T* FindOrCreateDynamic(const char* text) {
        if (text == nullptr) return nullptr;
        for (PNamedSemantic<T>* node = PNamedSemantic<T>::Registry().m_head; node != nullptr; node = node->m_next) {
            if (PNamedSemanticDetail::NamesEqualIgnoringCase(text, node->m_name)) return static_cast<T*>(node);
        }
        PNamedSemanticPools& pools = ZodivNamedSemanticPoolsOf(static_cast<const T*>(nullptr));
        size_t length = 0;
        while (text[length] != '\0') ++length;
        if (length >= pools.m_names.m_recordSize) return nullptr;  // would overrun the name buffer
        PNamedSemanticDetail::WarnDynamicCreation(text);
        char* name = static_cast<char*>(pools.m_names.allocate());
        if (name == nullptr) return nullptr;
        void* record = pools.m_objects.allocate();
        if (record == nullptr) {
            pools.m_names.free(name);
            return nullptr;
        }
        for (size_t i = 0; i <= length; ++i) name[i] = text[i];
        T* object = ::new (record) T(name);
        if (PNamedSemantic<T>::RegisterObject(object) != PE_NOERR) {
            object->~T();
            pools.m_objects.free(record);
            pools.m_names.free(name);
            return nullptr;
        }
        return object;
    }
};

// ---- Type descriptors ----

// The type record of a named-semantic type. Every descriptor is linked into one
// global ring from construction to destruction.
class PNamedSemanticDescriptor : public PType, public PSimpleDoubleListElement<PNamedSemanticDescriptor> {
public:
    PNamedSemanticDescriptor(const char* name, uint32_t size, uint32_t alignment);
    ~PNamedSemanticDescriptor() override;

    PNamedSemanticDescriptor* asNamedSemanticDescriptor() override { return this; }

    // The object's name; null for a null object.
    virtual const char* getObjectName(const void* object) const = 0;
    // The object of that name, or null (a growing type creates it).
    virtual void* findObject(const char* text) const = 0;
    // Every registered object, latest registration first; 0, or 13.
    virtual PResult getAllObjects(PArray<void*>& objects) const = 0;

    // The sentinel of the global descriptor ring.
    static PSimpleDoubleListElement<PNamedSemanticDescriptor>& GetDescriptorRing();
};

// Descriptor of a type whose registry is filled before use.
template <class T>
class PNamedSemanticDescriptorForType : public PNamedSemanticDescriptor {
public:
    explicit PNamedSemanticDescriptorForType(const char* name) : PNamedSemanticDescriptor(name, sizeof(T), 8) {
        m_userFixupWriter = &WriteName;
        m_userFixupResolver = &ResolveName;
    }

    const char* getObjectName(const void* object) const override {
        return object ? static_cast<const T*>(object)->m_name : nullptr;
    }
    void* findObject(const char* text) const override { return T::FindObject(text); }
    PResult getAllObjects(PArray<void*>& objects) const override { return T::GetAllObjects(objects); }

protected:
    // The name with its NUL.
    static PResult WriteName(const void* object, const void** data, uint32_t* size) {
        const char* name = static_cast<const T*>(object)->m_name;
        uint32_t length = 0;
        while (name[length] != '\0') ++length;
        *data = name;
        *size = length + 1;
        return PE_NOERR;
    }

    // Stored names must end inside their data, so a corrupt file cannot make
    // the lookup read past it.
    static const char* StoredName(const void* data, uint32_t size) {
        const char* text = static_cast<const char*>(data);
        if (text == nullptr) return nullptr;
        for (uint32_t i = 0; i < size; ++i) {
            if (text[i] == '\0') return text;
        }
        return nullptr;
    }

    static PResult ResolveName(void** object, const void* data, uint32_t size, void*) {
        T* found = T::FindObject(StoredName(data, size));
        *object = found;
        return found ? PE_NOERR : PE_NOT_FOUND;
    }
};

// Descriptor of a growing type: lookups by name create what is missing.
template <class T>
class PNamedSemanticDescriptorForDynamicType : public PNamedSemanticDescriptorForType<T> {
public:
    explicit PNamedSemanticDescriptorForDynamicType(const char* name) : PNamedSemanticDescriptorForType<T>(name) {
        this->m_userFixupResolver = &ResolveOrCreate;
    }

    void* findObject(const char* text) const override { return T::FindOrCreateDynamic(text); }

private:
    static PResult ResolveOrCreate(void** object, const void* data, uint32_t size, void*) {
        T* found = T::FindOrCreateDynamic(PNamedSemanticDescriptorForType<T>::StoredName(data, size));
        *object = found;
        return found ? PE_NOERR : PE_NOT_FOUND;
    }
};

// GetTypeDescriptor<T>() of a named-semantic type: its descriptor. Written
// without void_t, which clang would take for the reflected classes' form.
template <class T>
struct PTypeDescriptorOf<
    T, typename std::enable_if<sizeof(decltype(ZodivNamedSemanticDescriptorOf(static_cast<const T*>(nullptr)))) != 0>::type> {
    static auto* get() { return ZodivNamedSemanticDescriptorOf(static_cast<const T*>(nullptr)); }
};

}  // namespace Zodiv

// ---- Declaration and definition of a type, in the type's namespace ----

#define ZODIV_DECLARE_NAMED_SEMANTIC(T)                                          \
    ::Zodiv::PNamedSemanticRegistry<T>& ZodivNamedSemanticRegistryOf(const T*); \
    ::Zodiv::PNamedSemanticDescriptorForType<T>* ZodivNamedSemanticDescriptorOf(const T*)

#define ZODIV_DECLARE_NAMED_SEMANTIC_DYNAMIC(T)                                  \
    ::Zodiv::PNamedSemanticRegistry<T>& ZodivNamedSemanticRegistryOf(const T*); \
    ::Zodiv::PNamedSemanticPools& ZodivNamedSemanticPoolsOf(const T*);          \
    ::Zodiv::PNamedSemanticDescriptorForDynamicType<T>* ZodivNamedSemanticDescriptorOf(const T*)

#define ZODIV_DEFINE_NAMED_SEMANTIC_REGISTRY_(T, FULL_NAME, REPORTS)                               \
    ::Zodiv::PNamedSemanticRegistry<T>& ZodivNamedSemanticRegistryOf(const T*) {                   \
        static constinit ::Zodiv::PNamedSemanticRegistry<T> s_registry{                            \
            nullptr, "Zodiv::PNamedSemantic<class " FULL_NAME ">::RegisterObject", ::Zodiv::REPORTS}; \
        return s_registry;                                                                         \
    }

// NAME: the class name without namespaces; FULL_NAME: with them, for reports.
#define ZODIV_DEFINE_NAMED_SEMANTIC(T, NAME, FULL_NAME, REPORTS)                     \
    ZODIV_DEFINE_NAMED_SEMANTIC_REGISTRY_(T, FULL_NAME, REPORTS)                    \
    ::Zodiv::PNamedSemanticDescriptorForType<T>* ZodivNamedSemanticDescriptorOf(const T*) { \
        static ::Zodiv::PNamedSemanticDescriptorForType<T> s_descriptor(NAME);       \
        return &s_descriptor;                                                        \
    }

// Objects and name buffers come from two pools named NAME that grow by
// PER_BLOCK records; a name buffer holds NAME_SIZE bytes with the NUL.
#define ZODIV_DEFINE_NAMED_SEMANTIC_DYNAMIC(T, NAME, FULL_NAME, REPORTS, PER_BLOCK, NAME_SIZE)   \
    ZODIV_DEFINE_NAMED_SEMANTIC_REGISTRY_(T, FULL_NAME, REPORTS)                                \
    ::Zodiv::PNamedSemanticPools& ZodivNamedSemanticPoolsOf(const T*) {                         \
        static ::Zodiv::PNamedSemanticPools s_pools{                                             \
            ::Zodiv::PFreelist(sizeof(T), PER_BLOCK, alignof(T), NAME),                          \
            ::Zodiv::PFreelist(NAME_SIZE, PER_BLOCK, 8, NAME)};                                  \
        return s_pools;                                                                          \
    }                                                                                            \
    ::Zodiv::PNamedSemanticDescriptorForDynamicType<T>* ZodivNamedSemanticDescriptorOf(const T*) { \
        static ::Zodiv::PNamedSemanticDescriptorForDynamicType<T> s_descriptor(NAME);            \
        return &s_descriptor;                                                                    \
    }
