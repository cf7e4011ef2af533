// Classes built at load time: layout of their members, their images, and
// their own reflection.
#include "ZodivClassDescriptorDynamic.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <utility>

#include "ZodivClassLayout.h"
#include "ZodivComponentClass.h"
#include "ZodivNamespace.h"
#include "ZodivScriptConversions.h"

namespace Zodiv {

// Compared by address, not by text: addDataMember, appendDataMember and the member constructor all
// test the pointer. A member whose name merely spells the same text is treated as an ordinary one.
const char* const g_dynamicDataMemberPlaceholderName = "PClassDataMemberDynamicDefaultInstance";

namespace {

// Rounds v up to the next multiple of a, which need not be a power of two: 13 with alignment 8
// gives 20 / 8 * 8 = 16. An alignment of 0 or 1 leaves v as it is, which also keeps the division
// from dividing by zero.
uint32_t AlignUp(uint32_t v, uint32_t a) { return a > 1 ? (v + a - 1) / a * a : v; }

// Size and alignment of a member by the layout rules: 8 through a pointer, else its type's.
void MemberShape(const PType* type, uint32_t flags, const PClassLayoutInterface* layout, uint32_t* size,
                 uint32_t* alignment) {
    // The pointed-to type plays no part here, so a class can hold a pointer to itself while its
    // own size is still growing.
    if (flags & PCLASSMEMBER_POINTER) {
        *size = *alignment = layout ? layout->getPointerSize() : 8;
        return;
    }
    *size = type->m_size;
    *alignment = type->m_alignment ? type->m_alignment : 1;
    // A given layout replaces the numbers of classes only. Other types keep the size and alignment
    // of their own descriptor, and without a layout classes do too.
    if (layout) {
        if (const PClassDescriptor* c = type->asClassDescriptor()) {
            *size = layout->getClassSize(c);
            *alignment = layout->getClassAlignment(c);
        }
    }
}

}  // namespace

// ---- Building ----

PClassDescriptorDynamic::PClassDescriptorDynamic(PNamespace* nameSpace, const char* name, PClassDescriptor* super)
    : PClassDescriptor(nameSpace, name, super ? super->m_size : 0, super ? super->m_alignment : 1, super,
                       super ? -int32_t(super->m_size) : 0),
      m_actualSize(super ? super->m_size : 0) {
    if (name) m_nameAsString.assign(name);
    m_flags |= FLAG_DYNAMIC;
    // m_name is pointed at the class's own string, so the caller's buffer may go away after
    // construction.
    m_name = m_nameAsString.text();
    computeBaseOffsets();
    // The result is not passed on: when memory runs out, the class exists with null image pointers
    // and FLAG_IMAGES_BUILT clear.
    rebuildImages(nullptr);
}

// Deletes the members that carry PCLASSMEMBER_OWNED_NAME, the mark CreateDynamicDataMember puts on
// what it allocates. Members without it belong to someone else and are not deleted here.
PClassDescriptorDynamic::~PClassDescriptorDynamic() {
    PClassDataMember* member = firstDataMember();
    while (member) {
        // Read before the member goes, because unlinking and deleting it destroy the link to the
        // next one.
        PClassDataMember* next = nextDataMember(member);
        if (member->m_flags & PCLASSMEMBER_OWNED_NAME) {
            // Out of the list first: a member leaving a live class lays the
            // others out again, and their types or the super class may be
            // gone already.
            member->PSimpleDoubleListElement<PClassMember>::unlink();
            delete member;
        }
        member = next;
    }
    unregisterType(this);
    // The strings and buffers free themselves; the base gives back the type index.
}

// Appends a block behind the last member and returns its position from the start of the class.
// m_actualSize is the end of the last member, m_size the same end padded to the class alignment.
// With m_actualSize 12, alignment 4 and a member of 8 bytes aligned to 8, the position is 16 and
// both sizes become 24. A 1-byte member after it lands at 24, giving m_actualSize 25 and m_size
// 32.
uint32_t PClassDescriptorDynamic::place(uint32_t size, uint32_t alignment) {
    const uint32_t position = AlignUp(m_actualSize, alignment);
    m_actualSize = position + size;
    // Raised before m_size is computed, since the padding has to follow the new alignment. It is
    // only ever raised here, never lowered.
    if (alignment > m_alignment) m_alignment = alignment;
    m_size = AlignUp(m_actualSize, m_alignment);
    return position;
}

// Advances the class's size at once and returns the offset the member must then be created with.
// Offsets count from the end of the super class: behind a super class of 16 bytes, position 24 is
// returned as 8.
uint32_t PClassDescriptorDynamic::reserveMemberSpace(PType* type, uint32_t flags, const PClassLayoutInterface* layout) {
    uint32_t size, alignment;
    MemberShape(type, flags, layout, &size, &alignment);
    const uint32_t position = place(size, alignment);
    if (!m_parent) return position;
    return position - (layout ? layout->getClassSize(m_parent) : m_parent->m_size);
}

// Takes a member whose offset is already chosen and does not move it; appendDataMember is the one
// that picks a place. The base class links the member or refuses it, and a refusal returns before
// the member is counted or the images are rebuilt.
PResult PClassDescriptorDynamic::addDataMember(PClassDataMember* member, const PClassLayoutInterface* layout) {
    if (member->m_name == g_dynamicDataMemberPlaceholderName) return PE_NOERR;
    // The two counts disagree when the recorded number of members is not the number actually
    // linked. The lists are then emptied before the new member joins.
    if (m_liveMemberCount != m_currentMemberCount) resetLayout();
    const PResult result = PClassDescriptor::addDataMember(member, layout);
    if (result != PE_NOERR) return result;
    ++m_liveMemberCount;
    ++m_currentMemberCount;
    rebuildImages(layout);
    return PE_NOERR;
}

PResult PClassDescriptorDynamic::appendDataMember(PClassDataMember* member) {
    if (member->m_name == g_dynamicDataMemberPlaceholderName) return PE_NOERR;
    uint32_t size, alignment;
    MemberShape(member->m_type, member->m_flags, nullptr, &size, &alignment);
    // Overwrites whatever offset the member came with, and does so before the base class receives
    // it. With a super class of 16 bytes and m_actualSize 20, a member aligned to 4 gets offset 4.
    member->m_offset = place(size, alignment) - superSize();
    const PResult result = PClassDescriptor::addDataMember(member, nullptr);
    if (result != PE_NOERR) return result;
    ++m_liveMemberCount;
    ++m_currentMemberCount;
    rebuildImages(nullptr);
    return PE_NOERR;
}

// Closes the gap the member leaves by placing the others again in list order, so offsets read
// earlier are stale afterwards. With 4, 8 and 4 byte members at 0, 8 and 16 behind a 16-byte super
// class, removing the middle one moves the last to 4.
void PClassDescriptorDynamic::removeDataMember(PClassDataMember* member) {
    PClassDescriptor::removeDataMember(member);
    --m_liveMemberCount;
    --m_currentMemberCount;
    // place() appends at m_actualSize, so the size goes back to the super class's alone before the
    // remaining members are laid out.
    m_actualSize = m_size = superSize();
    for (PClassDataMember* m = firstDataMember(); m; m = nextDataMember(m)) {
        uint32_t size, alignment;
        MemberShape(m->m_type, m->m_flags, nullptr, &size, &alignment);
        m->m_offset = place(size, alignment) - superSize();
    }
}

// Does two separate jobs: it empties the class when its counts disagree or nothing is linked, and
// in every case points the raw pointers at the storage again.
void PClassDescriptorDynamic::resetLayout() {
    if (m_liveMemberCount != m_currentMemberCount || m_liveMemberCount == 0) {
        // Announced before the lists are emptied, so that lookups by name kept elsewhere do not go
        // on finding these members. unlinkAll takes the records out of the lists; nothing is
        // deleted here.
        MemberListsChanged();
        m_dataMembers.unlinkAll();
        m_methods.unlinkAll();
        m_functions.unlinkAll();
        m_staticData.unlinkAll();
        m_liveMemberCount = 0;
        if (m_parent) {
            m_actualSize = m_size = m_parent->m_size;
            m_alignment = m_parent->m_alignment;
            // Negative because the super class's part lies in front of this class's own part: a
            // super class of 16 bytes gives -16.
            m_offsetFromParent = -int32_t(m_parent->m_size);
            computeBaseOffsets();
        }
    }
    // These four are plain pointers into the string and the storage arrays. They do not follow
    // when the storage changes, so they are taken afresh on each call.
    m_name = m_nameAsString.text();
    m_defaultBuffer = m_defaultBufferStorage.getData();
    m_validationBuffer = m_validationBufferStorage.getData();
    m_writeMaskBuffer = m_writeMaskBufferStorage.getData();
}

// Makes the three images at least m_size bytes long, fills them and stamps the class into the
// default image. Growing is all or nothing, and FLAG_IMAGES_BUILT is set only after every step has
// succeeded.
PResult PClassDescriptorDynamic::rebuildImages(const PClassLayoutInterface* layout) {
    PResult result = PE_NOERR;
    // The storage only grows. A class that became smaller keeps its longer buffers, of which the
    // first m_size bytes count.
    if (m_size != 0 && m_defaultBufferStorage.getCount() < m_size) {
        // Taken from the default buffer and used as the copy length for all three, so the three
        // must stay equally long.
        const uint32_t old = m_defaultBufferStorage.getCount();
        PArray<uint8_t> grown[3];
        PArray<uint8_t>* buffers[3] = {&m_defaultBufferStorage, &m_validationBufferStorage, &m_writeMaskBufferStorage};
        for (int i = 0; i < 3 && result == PE_NOERR; ++i) {
            grown[i].resize(m_size);
            // The count shows whether resize got its memory. Otherwise the old bytes are carried
            // over: growing from 16 to 24 copies 16, so defaults already merged in are still there
            // for the build steps.
            if (grown[i].getCount() != m_size) result = PE_OUT_OF_MEMORY;
            else if (old) std::memcpy(grown[i].getData(), buffers[i]->getData(), old);
        }
        // Replaced only when all three could grow.
        if (result == PE_NOERR)
            for (int i = 0; i < 3; ++i) {
                // Swapping the fields moves the new memory in without another copy. The old
                // buffers end up in grown, which releases them when it goes out of scope.
                std::swap(buffers[i]->m_els, grown[i].m_els);
                std::swap(buffers[i]->m_count, grown[i].m_count);
            }
    }
    // Cleared before the images are touched, so a failure further down cannot leave the flag
    // standing for an outdated image.
    m_flags &= ~FLAG_IMAGES_BUILT;
    if (result != PE_NOERR || m_defaultBufferStorage.getCount() < m_size) {
        // All three are nulled together, so code that tests m_defaultBuffer alone, as
        // StampComponentType does, also learns about the other two.
        m_defaultBuffer = m_validationBuffer = m_writeMaskBuffer = nullptr;
        return PE_OUT_OF_MEMORY;
    }
    m_defaultBuffer = m_defaultBufferStorage.getData();
    m_validationBuffer = m_validationBufferStorage.getData();
    m_writeMaskBuffer = m_writeMaskBufferStorage.getData();
    if (!m_defaultBuffer) return PE_NOERR;  // a class of size 0 has no images
    buildDefaultImage(layout);
    buildMemberMasks(layout);
    // Objects made from the image know their own class from the start.
    StampComponentType(this);
    m_flags |= FLAG_IMAGES_BUILT;
    return PE_NOERR;
}

// ---- Objects ----

bool PClassDescriptorDynamic::constructInPlace(void* blockStart) const {
    // Runs the super class's construction and nothing for the members added at load time. Without
    // a super class there is nothing to run, which is reported as false.
    return m_parent ? m_parent->constructInPlace(blockStart) : false;
}

// Destroys the embedded class members first and the super class's part last, so the inherited part
// is still alive while the members go.
bool PClassDescriptorDynamic::destructInPlace(void* baseAddress) const {
    uint8_t* base = static_cast<uint8_t*>(baseAddress);
    for (PClassDataMember* m = firstDataMember(); m; m = nextDataMember(m)) {
        // A pointer member does not own its target, so the target is left alone.
        if (m->isPointer()) continue;
        const PClassDescriptor* c = m->m_type ? m->m_type->asClassDescriptor() : nullptr;
        // Subtracting m_offsetToBase leads from the base address to this class's own part, and
        // m_offset from there to the member. With m_offsetToBase -16 and m_offset 8 the member's
        // storage starts 24 bytes after base. storageToBase() then turns that into the member's
        // own base address, which is what its destructInPlace expects.
        if (c) c->destructInPlace(base + m->m_offset - m_offsetToBase + c->storageToBase());
    }
    return m_parent ? m_parent->destructInPlace(baseAddress) : true;
}

void PClassDescriptorDynamic::registerMembers() {
    // Members of this class join one by one through addDataMember, so only the super class can
    // have some waiting to be registered. The test keeps them from being registered twice.
    if (m_parent && !m_parent->membersRegistered()) m_parent->registerMembers();
}

int32_t PClassDescriptorDynamic::scriptLookup(void* object, lua_State* state, const char* key) const {
    return m_parent ? m_parent->scriptLookup(object, state, key) : 0;
}

PResult PClassDescriptorDynamic::postLoad(PInstanceList* instanceList) {
    return m_parent ? m_parent->postLoad(instanceList) : PE_NOERR;
}

// ---- Script conversions ----

void PClassDescriptorDynamic::getValueFromScriptContext(lua_State* state, void* value) const {
    const PScriptConversions& script = GetScriptConversions();
    if (!script.isInstalled()) return PType::getValueFromScriptContext(state, value);
    if (!m_parent) return;
    // A null reference ends the call with the destination untouched.
    void* base = script.m_getObjectReference(state, this);
    if (!base) return;
    // The super class copies its part from the same object.
    script.m_pushObject(state, base, const_cast<PClassDescriptorDynamic*>(this));
    // value is the start of this class's own part, not of the whole object. The super class's part
    // lies m_offsetFromParent away, for example 16 bytes in front of it.
    uint8_t* destination = static_cast<uint8_t*>(value);
    m_parent->getValueFromScriptContext(state, destination + m_offsetFromParent);
    const uint8_t* source = static_cast<const uint8_t*>(base) - m_offsetToBase;
    // Copies only this class's own bytes, without tail padding: m_actualSize 28 behind a super
    // class of 16 gives 12. The ranges may overlap, hence memmove, and an object read onto itself
    // needs no copy.
    if (source != destination) std::memmove(destination, source, m_actualSize - m_parent->m_size);
}

void PClassDescriptorDynamic::putValueToScriptContext(lua_State* state, const void* value) const {
    const PScriptConversions& script = GetScriptConversions();
    if (!script.isInstalled()) return PType::putValueToScriptContext(state, value);
    // putPointerToScriptContext relies on this: a stored null pointer arrives here as a null value
    // and becomes nil.
    if (!value) return script.m_pushNil(state);
    // Scripts hold objects by their base address, so the address of this class's part is shifted
    // before it is handed over.
    script.m_pushObject(state, const_cast<uint8_t*>(static_cast<const uint8_t*>(value)) + m_offsetToBase,
                        const_cast<PClassDescriptorDynamic*>(this));
}

void PClassDescriptorDynamic::getPointerFromScriptContext(lua_State* state, void* pointerAddress) const {
    const PScriptConversions& script = GetScriptConversions();
    if (!script.isInstalled()) return PType::getPointerFromScriptContext(state, pointerAddress);
    // The script gives back a base address, which is shifted to this class's part before it is
    // stored. Null is kept apart, since shifting it would produce a pointer that no longer tests
    // as null.
    uint8_t* base = static_cast<uint8_t*>(script.m_getObjectPointer(state, this));
    *static_cast<void**>(pointerAddress) = base ? base - m_offsetToBase : nullptr;
}

void PClassDescriptorDynamic::putPointerToScriptContext(lua_State* state, const void* pointerAddress) const {
    // Loads the stored pointer and pushes its target just as an embedded value would be pushed; no
    // copy of the target is made here.
    putValueToScriptContext(state, *static_cast<const void* const*>(pointerAddress));
}

// ---- Members ----

bool CanAddDynamicDataMember(PClassDescriptor* descriptor, const char* name, PType* type, uint32_t flags) {
    // Names must be unique among what findDataMember can find, so a second member of the same name
    // is refused.
    if (!name || !descriptor || !type || descriptor->findDataMember(name)) return false;
    PClassDescriptor* c = type->asClassDescriptor();
    // Values that are not classes and pointers of every kind pass here. A pointer may even lead to
    // the class being extended, as in a linked list.
    if (!c || (flags & PCLASSMEMBER_POINTER)) return true;
    // isTypeOf also catches a class derived from descriptor, whose inherited part would take in
    // the new member.
    if (c->isTypeOf(descriptor)) return false;  // the class would contain itself
    if (HoldsStoredRecord(type, flags)) return false;
    return (c->m_flags & PClassDescriptor::FLAG_ABSTRACT) == 0;
}

// Tells whether a value would embed a class or member record built at load time. A pointer to such
// a record does not count, and a null type gives false.
bool HoldsStoredRecord(PType* type, uint32_t flags) {
    PClassDescriptor* c = type && !(flags & PCLASSMEMBER_POINTER) ? type->asClassDescriptor() : nullptr;
    return c && (c->isTypeOf(GetTypeDescriptor<PClassDescriptorDynamic>()) ||
                 c->isTypeOf(GetTypeDescriptor<PClassMember>()));
}

namespace {

// Deeper nesting than this comes only from a corrupt file.
constexpr uint32_t MAX_LAYOUT_DEPTH = 64;

// A pointer member of a class and of its namesake from a file name the same class in two forms.
bool SameTypeName(const PType* a, const PType* b) {
    return a == b || (a && b && a->m_name && b->m_name && std::strcmp(a->m_name, b->m_name) == 0);
}

// Walks both classes side by side: sizes first, then the super classes, then the members pairwise.
// Member names are not compared, so two classes with equal shapes at equal offsets match even if
// their members are called differently.
bool SameLayoutAt(const PClassDescriptor* a, const PClassDescriptor* b, uint32_t depth) {
    if (a == b) return true;
    // Only a class built at load time is nothing but its super class and its
    // members; a program class may own more than it shows.
    if (!a || !b || depth > MAX_LAYOUT_DEPTH || !(a->m_flags & b->m_flags & PClassDescriptor::FLAG_DYNAMIC))
        return false;
    if (a->m_size != b->m_size || a->m_alignment != b->m_alignment || a->m_offsetToBase != b->m_offsetToBase ||
        a->m_offsetToBaseInAllocatedBlock != b->m_offsetToBaseInAllocatedBlock)
        return false;
    // Two classes without a super class pass as equal null pointers. A program class as super
    // class must be the very same descriptor on both sides.
    if (!SameLayoutAt(a->m_parent, b->m_parent, depth + 1)) return false;
    const PClassDataMember* m = a->firstDataMember();
    const PClassDataMember* n = b->firstDataMember();
    for (; m && n; m = a->nextDataMember(m), n = b->nextDataMember(n)) {
        if (m->m_offset != n->m_offset || m->isPointer() != n->isPointer() || m->getArrayKind() != n->getArrayKind())
            return false;
        if (m->isPointer()) {
            // Compared by name without descending into the target, so classes that point to each
            // other do not send the comparison in circles.
            if (!SameTypeName(m->m_type, n->m_type)) return false;
            continue;
        }
        if (m->m_type == n->m_type) continue;
        const PClassDescriptor* c = m->m_type ? m->m_type->asClassDescriptor() : nullptr;
        const PClassDescriptor* d = n->m_type ? n->m_type->asClassDescriptor() : nullptr;
        // Different descriptors are acceptable only for two embedded classes that match in turn.
        // Other types have to share one descriptor.
        if (!c || !d || !SameLayoutAt(c, d, depth + 1)) return false;
    }
    // Both lists must end together; a member left over on either side is a difference.
    return !m && !n;
}

}  // namespace

bool HasSameLayout(const PClassDescriptor* a, const PClassDescriptor* b) {
    return SameLayoutAt(a, b, 0);
}

PClassDataMemberDynamic* CreateDynamicDataMember(PClassDescriptorDynamic* descriptor, const char* name, PType* type,
                                                 uint32_t flags, const PClassLayoutInterface* layout) {
    if (!CanAddDynamicDataMember(descriptor, name, type, flags)) return nullptr;
    // The caller can choose only between pointer and value; other flags are dropped.
    flags &= PCLASSMEMBER_POINTER;
    const uint32_t offset = descriptor->reserveMemberSpace(type, flags, layout);
    // The constructor itself joins the class through addDataMember, which is why success is read
    // from isLinked() below. The owned-name flag makes the class's destructor delete the member.
    auto* member = new PClassDataMemberDynamic(descriptor, type, name, offset, flags | PCLASSMEMBER_OWNED_NAME, layout);
    // The class refused it (it would not fit): nobody else would free it.
    if (member && !member->isLinked()) {
        delete member;
        return nullptr;
    }
    return member;
}

PClassDataMemberDynamic::PClassDataMemberDynamic(PClassDescriptor* owner, PType* type, const char* name,
                                                 uint32_t offset, uint32_t flags, const PClassLayoutInterface* layout)
    : PClassDataMember(owner, type, name, offset, flags & ~PCLASSMEMBER_OWNED_NAME, PARRAY_NONE, layout) {
    // Tested by address. The placeholder keeps the shared constant as its m_name, so later
    // comparisons by address still recognise it.
    const bool placeholder = name == g_dynamicDataMemberPlaceholderName;
    if (!placeholder) m_nameAsString.assign(name);
    // Held back from the base constructor, which would have allocated a second copy of the name.
    // It is set here for the class's destructor, which looks for it.
    m_flags |= flags & PCLASSMEMBER_OWNED_NAME;
    if (!placeholder) m_name = m_nameAsString.text();
}

PClassDataMemberDynamic::~PClassDataMemberDynamic() {
    if (isLinked() && m_classDescriptor) m_classDescriptor->removeDataMember(this);
    // The owned-name flag is still set, so PClassMember's destructor would otherwise pass the
    // string's buffer to FreeMemory.
    m_name = nullptr;  // the string frees its own copy
}

void MergeDefaultImage(PClassDescriptor* descriptor, const void* bytes) {
    // bytes must hold at least m_size readable bytes, laid out as this class is.
    if (!bytes || !descriptor || !descriptor->m_defaultBuffer) return;
    const uint8_t* validation = descriptor->getValidationImage();
    uint8_t* image = descriptor->m_defaultBuffer;
    const uint8_t* given = static_cast<const uint8_t*>(bytes);
    if (!validation) return;
    // Works bit by bit: a set validation bit keeps the image, a clear one takes the given byte's
    // bit. With validation 0xF0, image 0xAB and given 0xCD, the result is 0xA0 | 0x0D = 0xAD.
    for (uint32_t i = 0; i < descriptor->m_size; ++i)
        image[i] = uint8_t((validation[i] & image[i]) | (given[i] & ~validation[i]));
    StampComponentType(descriptor);  // the given bytes hold another class's type
}

// ---- Their own reflection ----

namespace {

// Objects of these classes are never made by create(): a default instance
// for the images, stored objects that the post-load hooks finish.
template <class T>
class PClassDescriptorDynamicRecord final : public PClassDescriptorAbstract<T> {
public:
    using Construct = bool (*)(void* blockStart);
    using Hook = std::atomic<PDynamicLoadHook>;
    PClassDescriptorDynamicRecord(const char* name, PClassDescriptor* parent, int32_t offsetFromParent,
                                  PRegisterMembersFunction registerFunction, Construct construct, Hook* hook)
        : PClassDescriptorAbstract<T>(name, parent, offsetFromParent, registerFunction),
          m_construct(construct), m_hook(hook) {
        this->m_flags = (this->m_flags & ~PClassDescriptor::FLAG_ABSTRACT) | PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR;
        // Stored records are reached through their base part, and their
        // parents' members through it: laid out from the start, not only once
        // the namespace is initialised.
        this->computeBaseOffsets();
    }
    bool constructInPlace(void* blockStart) const override { return m_construct(blockStart); }
    bool destructInPlace(void* baseAddress) const override {
        // Callers pass the base address, which objectAt turns into the T before it is destroyed.
        // The memory itself stays with the caller.
        std::destroy_at(this->objectAt(baseAddress));
        return true;
    }
    PResult postLoad(PInstanceList* list) override {
        // Loaded once, so the pointer tested is the pointer called. Acquire pairs with the release
        // in SetDynamicLoadHooks: what the loader wrote before installing the hook is visible to
        // it.
        const PDynamicLoadHook hook = m_hook->load(std::memory_order_acquire);
        return hook ? hook(list) : PE_NOT_INITIALIZED;
    }

private:
    Construct m_construct;
    Hook* m_hook;
};

// Stored classes and members live in clusters, which the loader provides.
std::atomic<PDynamicLoadHook> s_classesLoaded{nullptr};
std::atomic<PDynamicLoadHook> s_membersLoaded{nullptr};

// An unnamed class of the global namespace on PBase.
bool ConstructDefaultClass(void* blockStart) {
    ::new (blockStart) PClassDescriptorDynamic(PNamespace::GetGlobalNamespace(), nullptr, GetTypeDescriptor<PBase>());
    return true;
}

// The placeholder member of the default class, which never joins it.
bool ConstructDefaultMember(void* blockStart) {
    // The owner is the default instance of the class record, so that one has to exist first;
    // without it no member is built. The instance is a PBase address, so the cast below goes
    // through PBase to reach the descriptor.
    void* owner = GetTypeDescriptor<PClassDescriptorDynamic>()->getDefaultInstance();
    if (!owner) return false;
    ::new (blockStart) PClassDataMemberDynamic(static_cast<PClassDescriptorDynamic*>(static_cast<PBase*>(owner)),
                                             GetTypeDescriptor<PBase>(), g_dynamicDataMemberPlaceholderName, 0, 0,
                                             nullptr);
    return true;
}

}  // namespace

// The two hooks are stored separately, so a load running at the same moment may see one and not
// the other. Until they are set, postLoad of a stored record returns PE_NOT_INITIALIZED.
void SetDynamicLoadHooks(PDynamicLoadHook classes, PDynamicLoadHook members) {
    s_classesLoaded.store(classes, std::memory_order_release);
    s_membersLoaded.store(members, std::memory_order_release);
}

// The argument only selects the overload and is never read, so null will do. The static is built
// on the first call, and later calls return the same descriptor.
PClassDescriptor* ZodivClassDescriptorOf(const PClassDescriptorDynamic*) {
    static PClassDescriptorDynamicRecord<PClassDescriptorDynamic> s_descriptor(
        "PClassDescriptorDynamic", GetTypeDescriptor<PClassDescriptor>(),
        ParentOffsetOf<PClassDescriptorDynamic, PClassDescriptor>(), ZODIV_REGISTER_FUNCTION(PClassDescriptorDynamic),
        ConstructDefaultClass, &s_classesLoaded);
    return &s_descriptor;
}
// Makes the first call during static initialisation, so the descriptor does not wait for someone
// to ask for it.
[[maybe_unused]] static PClassDescriptor* const s_dynamicClassBuiltBeforeMain =
    ZodivClassDescriptorOf(static_cast<const PClassDescriptorDynamic*>(nullptr));

ZODIV_REGISTRATION_BODY(PClassDescriptorDynamic) {
    // A live class's layout and name are its own and the loader's: scripts
    // read them, and a size, offset or count written from one would lay
    // objects out over memory they do not have.
    constexpr uint32_t RO = PCLASSMEMBER_READ_ONLY;
    // The base's fields: PType and PClassDescriptor begin the object.
    static PClassDataMember s_size(zodivClass, GetTypeDescriptor<uint32_t>(), "m_size",
                                   OffsetOfMember<PType>(&PType::m_size), RO);
    static PClassDataMember s_parent(zodivClass, GetTypeDescriptor<PClassDescriptor>(), "m_parent",
                                     OffsetOfMember<PClassDescriptor>(&PClassDescriptor::m_parent),
                                     PCLASSMEMBER_POINTER | RO);
    static PClassDataMember s_offsetFromParent(zodivClass, GetTypeDescriptor<int32_t>(), "m_offsetFromParent",
                                               OffsetOfMember<PClassDescriptor>(&PClassDescriptor::m_offsetFromParent),
                                               RO);
    static PClassDataMember s_offsetToBase(zodivClass, GetTypeDescriptor<int32_t>(), "m_offsetToBase",
                                           OffsetOfMember<PClassDescriptor>(&PClassDescriptor::m_offsetToBase), RO);
    static PClassDataMember s_offsetInBlock(
        zodivClass, GetTypeDescriptor<int32_t>(), "m_offsetToBaseInAllocatedBlock",
        OffsetOfMember<PClassDescriptor>(&PClassDescriptor::m_offsetToBaseInAllocatedBlock), RO);
    ZODIV_MEMBER(m_currentMemberCount, RO);
    ZODIV_MEMBER(m_actualSize, RO);
    ZODIV_MEMBER(m_nameAsString, RO);
    ZODIV_MEMBER(m_defaultBufferStorage);
    ZODIV_MEMBER(m_validationBufferStorage);
    ZODIV_MEMBER(m_writeMaskBufferStorage);
}

PClassDescriptor* ZodivClassDescriptorOf(const PClassDataMemberDynamic*) {
    static PClassDescriptorDynamicRecord<PClassDataMemberDynamic> s_descriptor(
        "PClassDataMemberDynamic", GetTypeDescriptor<PClassMember>(),
        ParentOffsetOf<PClassDataMemberDynamic, PClassMember>(), ZODIV_REGISTER_FUNCTION(PClassDataMemberDynamic),
        ConstructDefaultMember, &s_membersLoaded);
    return &s_descriptor;
}
[[maybe_unused]] static PClassDescriptor* const s_dynamicMemberBuiltBeforeMain =
    ZodivClassDescriptorOf(static_cast<const PClassDataMemberDynamic*>(nullptr));

ZODIV_REGISTRATION_BODY(PClassDataMemberDynamic) {
    // The member's flags and its class are the member record's: a stored
    // member held through a pointer is laid out as one.
    PClassDescriptor* record = GetTypeDescriptor<PClassMember>();
    if (!record->membersRegistered()) record->registerMembers();
    // A member's type, place and name are its class's layout: scripts read them.
    static PClassDataMember s_type(zodivClass, GetTypeTypeDescriptor(), "m_type",
                                   OffsetOfMember<PClassDataMember>(&PClassDataMember::m_type),
                                   PCLASSMEMBER_POINTER | PCLASSMEMBER_READ_ONLY);
    static PClassDataMember s_offset(zodivClass, GetTypeDescriptor<uint32_t>(), "m_offset",
                                     OffsetOfMember<PClassDataMember>(&PClassDataMember::m_offset),
                                     PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_nameAsString, PCLASSMEMBER_READ_ONLY);
}

}  // namespace Zodiv
