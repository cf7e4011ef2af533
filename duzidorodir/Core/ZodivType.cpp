// Type records, the basic types and the global type registry.
#include "ZodivType.h"

#include <cstring>

#include "ZodivClassDescriptorKinds.h"
#include "ZodivPrint.h"

namespace Zodiv {

// Only the low five bits of each character count, so 'A' and 'a' both add 1 and names differing
// just in letter case collide. CompareKey settles such ties by the text. The name "a" gives 1973 *
// 33 + 1 = 65110; longer names wrap modulo 2^32. The name must not be null.
uint32_t HashTypeName(const char* name) {
    uint32_t hash = 1973;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c)
        hash = hash * 33 + (*c & 31u);
    return hash;
}

PType::PType(const char* name, uint32_t size, uint32_t alignment)
    : m_name(name), m_size(size), m_alignment(alignment) {}

// A type stays registered until program exit; classes built at load time
// unregister themselves.
PType::~PType() = default;

// The defaults below describe a plain type: nothing is swapped and neither cast succeeds. Callers
// must test the cast results for null.
bool PType::endianSwap(void*, bool) const { return false; }
PClassDescriptor* PType::asClassDescriptor() { return nullptr; }
PNamedSemanticDescriptor* PType::asNamedSemanticDescriptor() { return nullptr; }

// A type may have a null name, which must not reach a %s format.
static const char* NameOrUnnamed(const PType* type) { return type->m_name ? type->m_name : "Unnamed"; }

// This and the three functions after it only print a message. The get variants leave the
// destination untouched, so the caller still sees whatever it held before.
void PType::getValueFromScriptContext(lua_State*, void*) const {
    PrintTTY(PTTY_MESSAGE, "Type::getValueFromScriptContext: Not implemented for '%s' type", NameOrUnnamed(this));
}
void PType::putValueToScriptContext(lua_State*, const void*) const {
    PrintTTY(PTTY_MESSAGE, "Type::putValueToScriptContext: Not implemented for '%s' type", NameOrUnnamed(this));
}
void PType::getPointerFromScriptContext(lua_State*, void*) const {
    PrintTTY(PTTY_MESSAGE, "Type::getPointerFromScriptContext: Not implemented for '%s' type", NameOrUnnamed(this));
}
void PType::putPointerToScriptContext(lua_State*, const void*) const {
    PrintTTY(PTTY_MESSAGE, "Type::putPointerToScriptContext: Not implemented for '%s' type", NameOrUnnamed(this));
}

// Without a resolver the call fails and *object keeps its old value.
PResult PType::resolveUserFixup(void** object, const void* data, uint32_t size, void* loadContext) const {
    if (!m_userFixupResolver) return PE_NOT_INITIALIZED;
    return m_userFixupResolver(object, data, size, loadContext);
}

// Steps by m_size, so the elements must lie exactly that many bytes apart.
bool PType::endianSwapArray(void* first, uint32_t count, bool fromFile) const {
    uint8_t* value = static_cast<uint8_t*>(first);
    for (uint32_t i = 0; i < count; ++i, value += m_size) endianSwap(value, fromFile);
    return true;
}

// ---- Registry: ordered by hash, then by the key text. ----

PRedBlackTree& PType::GetTypeRegistry() {
    // Built on first use, so types registered during static construction in other source files
    // find a ready tree.
    static PRedBlackTree s_registry;
    return s_registry;
}

// Insertion and lookup must share this order, or a lookup would turn into the wrong subtree. The
// hashes are compared rather than subtracted, because an unsigned difference would lose its sign.
static int CompareKey(uint32_t hash, const char* key, const PHashEntryConst* entry) {
    if (hash != entry->m_hash) return hash < entry->m_hash ? -1 : 1;
    return std::strcmp(key, entry->m_key);
}

// Returns false for an unnamed type, one already in the tree, or a name that is taken; the first
// type registered under a name keeps it.
bool PType::registerType(PType* type) {
    if (!type->m_name || type->isInTree()) return false;
    PRedBlackTree& tree = GetTypeRegistry();
    const uint32_t hash = HashTypeName(type->m_name);
    // In an empty tree the loop does not run, and the new node becomes the left child of the
    // header.
    PRedBlackTreeNode* parent = tree.header();
    bool left = true;
    for (PRedBlackTreeNode* node = tree.root(); node != tree.nil();) {
        const int order = CompareKey(hash, type->m_name, static_cast<PType*>(node));
        if (order == 0) return false;
        parent = node;
        left = order < 0;
        node = left ? node->m_left : node->m_right;
    }
    type->m_hash = hash;
    // The key shares the text of m_name, so that text must stay valid and unchanged while the type
    // is registered.
    type->m_key = type->m_name;
    tree.insertLeaf(parent, left, type);
    return true;
}

// Returns null when no type has exactly this name, including letter case.
PType* PType::FindType(const char* name) {
    PRedBlackTree& tree = GetTypeRegistry();
    const uint32_t hash = HashTypeName(name);
    for (PRedBlackTreeNode* node = tree.root(); node != tree.nil();) {
        PType* type = static_cast<PType*>(node);
        const int order = CompareKey(hash, name, type);
        if (order == 0) return type;
        node = order < 0 ? node->m_left : node->m_right;
    }
    return nullptr;
}

void PType::unregisterType(PType* type) {
    // Covers a type that never got in, such as one refused as a duplicate.
    if (!type->isInTree()) return;
    GetTypeRegistry().removeNode(type);
    type->resetNode();
}

// ---- The record of PType: files refer to a type by its name. ----

static PResult WriteTypeName(const void* object, const void** data, uint32_t* size) {
    // The data written is the name with its terminator, so "bool" takes 5 bytes; ResolveTypeName
    // rejects data without that final zero. It points into the type itself and is not a copy.
    const PType* type = static_cast<const PType*>(object);
    const PClassDescriptor* descriptor = type->asClassDescriptor();
    if (descriptor && (descriptor->m_flags & PClassDescriptor::FLAG_DYNAMIC)) return PE_DUPLICATE;
    if (!type->m_name) return PE_INSUFFICIENT_DATA;
    *data = type->m_name;
    *size = static_cast<uint32_t>(std::strlen(type->m_name) + 1);
    return PE_NOERR;
}

static PResult ResolveTypeName(void** object, const void* data, uint32_t size, void*) {
    const char* name = static_cast<const char*>(data);
    // Size 0 is tested first, as size - 1 would otherwise wrap to a huge index.
    if (size == 0 || name[size - 1] != '\0') return PE_NOT_FOUND;  // not a terminated name
    PType* type = PType::FindType(name);
    if (!type) return PE_NOT_FOUND;
    *object = type;
    return PE_NOERR;
}

namespace {
// Pairs the writer and the resolver, so a pointer to a type is stored as a name and looked up
// again with FindType. The type must therefore be registered before data that names it is
// resolved.
class PTypeRecord final : public PType {
public:
    PTypeRecord() : PType("PType", sizeof(PType), alignof(PType)) {
        m_userFixupWriter = WriteTypeName;
        m_userFixupResolver = ResolveTypeName;
    }
};
}  // namespace

PType* GetTypeTypeDescriptor() {
    static PTypeRecord s_type;
    return &s_type;
}

// Handled like an unsigned int but kept as a separate type under its own name. RegisterBasicTypes
// does not include it.
PType* GetResultTypeDescriptor() {
    static PTypeDefault<unsigned int> s_type("Zodiv::PResult");
    return &s_type;
}

// Each expansion gives one C++ type a single descriptor, built on the first call to get, so its
// address can stand for the type.
#define ZODIV_DEFINE_BASIC_TYPE(T, NAME)             \
    PType* PTypeDescriptorOf<T>::get() {              \
        static PTypeDefault<T> s_type(NAME);          \
        return &s_type;                               \
    }
// These strings are the registry keys. Data that stores a type by name stops resolving if one of
// them changes.
ZODIV_DEFINE_BASIC_TYPE(char, "PChar")
ZODIV_DEFINE_BASIC_TYPE(unsigned char, "PUInt8")
ZODIV_DEFINE_BASIC_TYPE(short, "PInt16")
ZODIV_DEFINE_BASIC_TYPE(unsigned short, "PUInt16")
ZODIV_DEFINE_BASIC_TYPE(int, "PInt32")
ZODIV_DEFINE_BASIC_TYPE(unsigned int, "PUInt32")
ZODIV_DEFINE_BASIC_TYPE(float, "float")
ZODIV_DEFINE_BASIC_TYPE(double, "double")
ZODIV_DEFINE_BASIC_TYPE(PQWord, "PUInt128")
ZODIV_DEFINE_BASIC_TYPE(long long, "PInt64")
ZODIV_DEFINE_BASIC_TYPE(unsigned long long, "PUInt64")
ZODIV_DEFINE_BASIC_TYPE(bool, "bool")
#undef ZODIV_DEFINE_BASIC_TYPE

void RegisterBasicTypes() {
    PType* const types[] = {
        GetTypeTypeDescriptor(),
        GetTypeDescriptor<PClassDescriptor>(),
        GetTypeDescriptor<bool>(),
        GetTypeDescriptor<char>(),
        GetTypeDescriptor<unsigned char>(),
        GetTypeDescriptor<short>(),
        GetTypeDescriptor<unsigned short>(),
        GetTypeDescriptor<int>(),
        GetTypeDescriptor<unsigned int>(),
        GetTypeDescriptor<unsigned long long>(),
        GetTypeDescriptor<long long>(),
        GetTypeDescriptor<float>(),
        GetTypeDescriptor<double>(),
        GetTypeDescriptor<PQWord>(),
    };
    // The result is ignored, so running this again changes nothing: types already in the tree are
    // refused.
    for (PType* type : types) PType::registerType(type);
}

}  // namespace Zodiv
