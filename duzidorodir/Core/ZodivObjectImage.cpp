// The three instance images of a class (default, validation, write mask) and
// the operations they make cheap: construction, post-load repair, and the
// member-wise swap and copy walks.
#include <cstring>

#include "ZodivClassDescriptor.h"
#include "ZodivClassLayout.h"
#include "ZodivPrint.h"

namespace Zodiv {

namespace {

// Element count a walk steps through: the fixed count for fixed-size arrays, else 1.
uint32_t FixedCount(const PClassDataMember* member) {
    // Other array kinds count as 1 because the object holds a single piece of storage for them.
    if (member->getArrayKind() == PARRAY_FIXED_SIZE)
        return static_cast<const PClassDataMemberArrayFixedSize*>(member->asArray())->m_count;
    return 1;
}

// Byte offset of a member from its object's base address.
int64_t BaseRelativeOffset(const PClassDataMember* member) {
    // Signed and 64 bits wide because a member may lie before the base address. Offset 24 with
    // m_offsetToBase 8 gives 16; adding m_offsetToBaseInAllocatedBlock then gives the position in
    // an image buffer.
    return int64_t(member->m_offset) - member->m_classDescriptor->m_offsetToBase;
}

// Clips [start, start + n) to a buffer of `size` bytes; false when nothing is left.
bool ClipToBuffer(int64_t& start, int64_t& n, uint32_t size) {
    // With size 16, start -4 and n 12 become 0 and 8, while start 12 and n 8 become 12 and 4.
    if (start < 0) {
        n += start;
        start = 0;
    }
    if (start + n > int64_t(size)) n = int64_t(size) - start;
    return n > 0;
}

PClassDescriptor* ClassOfMember(const PClassDataMember* member) {
    return member->m_type ? member->m_type->asClassDescriptor() : nullptr;
}

// A null layout means the class's own, just as the default layout does.
bool IsOwnLayout(const PClassLayoutInterface* layout) {
    return !layout || layout == PClassLayoutInterface::GetDefault();
}

}  // namespace

// ---- Building ----

void PClassDescriptor::ensureImagesBuilt() {
    if (m_flags & FLAG_IMAGES_BUILT) return;
    if (!(m_flags & FLAG_MEMBERS_REGISTERED)) registerMembers();
    // The order matters: the default image uses the validation buffer as scratch space for a trial
    // object, and the masks then overwrite it.
    buildDefaultImage(nullptr);
    buildMemberMasks(nullptr);
}

bool PClassDescriptor::buildDefaultImage(const PClassLayoutInterface* layout) {
    // A class without these buffers is not flagged as built and still counts as success;
    // constructObject then runs the constructor in place.
    if (!m_defaultBuffer || !m_validationBuffer || (m_flags & FLAG_IMAGES_BUILT)) return true;
    if (m_flags & FLAG_DYNAMIC) {
        buildImageFromParts(layout);
        m_flags |= FLAG_IMAGES_BUILT;
        return true;
    }
    // Both buffers get the same fill, so bytes that the constructor leaves alone compare equal
    // below.
    std::memset(m_validationBuffer, 0xA5, m_size);
    std::memset(m_defaultBuffer, 0xA5, m_size);
    if (m_flags & FLAG_ABSTRACT) {
        m_flags |= FLAG_IMAGES_BUILT;
        return true;
    }
    // Constructs the object at two addresses. If the bytes differ, the constructor's result
    // depends on where the object lies, and copying the image elsewhere would not match a real
    // construction.
    if (constructInPlace(m_validationBuffer)) {
        if (!(m_flags & FLAG_NO_DEFAULT_CONSTRUCTOR) && constructInPlace(m_defaultBuffer)) {
            if (std::memcmp(m_validationBuffer, m_defaultBuffer, m_size) != 0)
                PrintTTY(PTTY_WARNING,
                         "Class '%s' has a position dependant constructor and should be marked as having no "
                         "default constructor to avoid usage of the default buffer\n",
                         m_name);
            // constructInPlace takes the start of the block, but destructInPlace takes the base
            // address, hence the added offset.
            destructInPlace(m_defaultBuffer + m_offsetToBaseInAllocatedBlock);
        }
        // Copied while the trial object is still alive, so that its destructor cannot alter the
        // image.
        std::memcpy(m_defaultBuffer, m_validationBuffer, m_size);
        destructInPlace(m_validationBuffer + m_offsetToBaseInAllocatedBlock);
    } else {
        buildImageFromParts(layout);
    }
    // Embedded single elements and short arrays start from their class's image.
    for (PClassDataMember* m = firstDataMember(); m; m = nextDataMember(m)) {
        PClassDescriptor* c = ClassOfMember(m);
        if (!c || m->isPointer()) continue;
        // Other embedded members keep the bytes the constructor gave them.
        if (!(m->m_flags & PCLASSMEMBER_INLINE_SINGLE) && m->getArrayKind() != PARRAY_ZODIV_SHARRAY) continue;
        const uint8_t* image = c->getDefaultImage();
        if (!image) continue;
        int64_t start = m_offsetToBaseInAllocatedBlock + BaseRelativeOffset(m);
        int64_t n = c->m_size;
        if (ClipToBuffer(start, n, m_size)) std::memcpy(m_defaultBuffer + start, image, size_t(n));
    }
    m_flags |= FLAG_IMAGES_BUILT;
    return true;
}

bool PClassDescriptor::buildImageFromParts(const PClassLayoutInterface* layout) {
    if (!m_defaultBuffer) return false;
    uint8_t* const block = m_defaultBuffer;
    // The parent goes in first so that this class's members can overwrite it. Lining up the two
    // base addresses places it: an own base offset of 16 and a parent's of 0 put the parent image
    // at byte 16.
    if (m_parent && m_size >= m_parent->m_size) {
        if (const uint8_t* image = m_parent->getDefaultImage()) {
            int64_t start = m_offsetToBaseInAllocatedBlock - m_parent->m_offsetToBaseInAllocatedBlock;
            int64_t n = m_parent->m_size;
            if (ClipToBuffer(start, n, m_size)) std::memcpy(block + start, image, size_t(n));
        }
    }
    for (PClassDataMember* m = firstDataMember(); m; m = nextDataMember(m)) {
        if (m->isPointer()) continue;
        if (m->getArrayKind() == PARRAY_DYNAMIC && !(m->m_flags & PCLASSMEMBER_INLINE_SINGLE)) continue;
        PClassDescriptor* c = ClassOfMember(m);
        if (!c) continue;
        const uint8_t* image = c->getDefaultImage();
        if (!image) continue;
        // This is the size of one element and also the stride: three 16-byte elements at byte 32
        // take their images at 32, 48 and 64.
        const uint32_t n = memberStorageSize(m, layout);
        const uint32_t count = FixedCount(m);
        for (uint32_t i = 0; i < count; ++i) {
            // The image starts where the element's bytes are stored.
            int64_t start = m_offsetToBaseInAllocatedBlock + BaseRelativeOffset(m) + int64_t(i) * n;
            int64_t length = n;
            if (ClipToBuffer(start, length, m_size)) std::memcpy(block + start, image, size_t(length));
        }
    }
    return true;
}

bool PClassDescriptor::buildMemberMasks(const PClassLayoutInterface* layout) {
    // In the validation image 0xFF marks a byte that no member covers and 0x00 a covered one. The
    // write mask starts at zero and gains bits from the members. Returns false only when members
    // overlap.
    if (!m_validationBuffer || !m_writeMaskBuffer) return true;
    m_flags &= ~(FLAG_FULLY_COVERED | FLAG_HAS_SHARRAY);
    std::memset(m_validationBuffer, 0xFF, m_size);
    std::memset(m_writeMaskBuffer, 0x00, m_size);
    const int64_t base = m_offsetToBaseInAllocatedBlock;

    // The parent's images describe its own layout, so they are of no use when masks are built for
    // a different one.
    if (m_parent && m_size >= m_parent->m_size && IsOwnLayout(layout)) {
        const int64_t at = base - m_parent->m_offsetToBaseInAllocatedBlock;
        if (const uint8_t* v = m_parent->getValidationImage()) {
            int64_t start = at, n = m_parent->m_size;
            if (ClipToBuffer(start, n, m_size)) std::memcpy(m_validationBuffer + start, v, size_t(n));
        }
        if (const uint8_t* w = m_parent->getWriteMaskImage()) {
            int64_t start = at, n = m_parent->m_size;
            if (ClipToBuffer(start, n, m_size)) std::memcpy(m_writeMaskBuffer + start, w, size_t(n));
        }
        m_flags |= m_parent->m_flags & FLAG_HAS_SHARRAY;
    }

    for (PClassDataMember* m = firstDataMember(); m; m = nextDataMember(m)) {
        const uint32_t size = memberStorageSize(m, layout);
        const uint32_t count = FixedCount(m);
        int64_t start = base + BaseRelativeOffset(m);
        int64_t n = int64_t(count) * size;
        if (!ClipToBuffer(start, n, m_size)) continue;
        // A zero byte here was claimed by the parent or an earlier member, so the test must come
        // before this member is marked. If bytes 8 to 11 are covered, a member at 10 to 13 is
        // refused. The masks then stay partly built and FLAG_FULLY_COVERED stays clear.
        if (std::memchr(m_validationBuffer + start, 0x00, size_t(n))) {
            PrintTTY(PTTY_WARNING, "Data Member %s on class %s overlaps existing data members\n", m->m_name, m_name);
            return false;
        }
        const uint32_t kind = m->getArrayKind();
        // The bytes count as covered, but nothing is set in the write mask for them.
        if (m->isPointer() || (kind == PARRAY_DYNAMIC && !(m->m_flags & PCLASSMEMBER_INLINE_SINGLE))) {
            std::memset(m_validationBuffer + start, 0x00, size_t(n));
            continue;
        }
        if (kind == PARRAY_ZODIV_SHARRAY) m_flags |= FLAG_HAS_SHARRAY;
        // The embedded class supplies its own masks, so padding inside an element stays marked as
        // uncovered in the outer class too.
        if (PClassDescriptor* c = ClassOfMember(m)) {
            const uint8_t* v = c->getValidationImage();
            const uint8_t* w = c->getWriteMaskImage();
            for (uint32_t i = 0; i < count; ++i) {
                int64_t at = start + int64_t(i) * size;
                int64_t length = size;
                if (!ClipToBuffer(at, length, m_size)) break;
                // The element's storage can be larger than its class's image, so no more than the
                // image is read.
                const size_t fromImage = size_t(length < int64_t(c->m_size) ? length : int64_t(c->m_size));
                if (v) std::memcpy(m_validationBuffer + at, v, fromImage);
                else std::memset(m_validationBuffer + at, 0x00, size_t(length));
                if (w) std::memcpy(m_writeMaskBuffer + at, w, fromImage);
                else std::memset(m_writeMaskBuffer + at, 0xFF, size_t(length));
            }
            continue;
        }
        std::memset(m_validationBuffer + start, 0x00, size_t(n));
        if (PAnnotation* mask = m->findAnnotation(GetWriteMaskAnnotationKind())) {
            const int64_t length = n < int64_t(size) ? n : int64_t(size);
            std::memcpy(m_writeMaskBuffer + start, mask->getValueAddress(), size_t(length));
        } else {
            std::memset(m_writeMaskBuffer + start, 0xFF, size_t(n));
        }
    }
    bool covered = true;
    // A single uncovered byte is enough to keep the flag off; with the flag set,
    // restoreMaskedDefaults has nothing to do and returns at once.
    for (uint32_t i = 0; i < m_size && covered; ++i) covered = m_validationBuffer[i] == 0x00;
    if (covered) m_flags |= FLAG_FULLY_COVERED;
    return true;
}

// ---- Images and objects ----

const uint8_t* PClassDescriptor::getDefaultImage() {
    // Builds on first use, so the caller need not prepare the class, but the result is null when
    // the class has no buffer.
    ensureImagesBuilt();
    return m_defaultBuffer;
}

const uint8_t* PClassDescriptor::getValidationImage() {
    ensureImagesBuilt();
    return m_validationBuffer;
}

const uint8_t* PClassDescriptor::getWriteMaskImage() {
    ensureImagesBuilt();
    return m_writeMaskBuffer;
}

void* PClassDescriptor::getDefaultInstance() {
    if (m_defaultInstance) return m_defaultInstance;
    ensureImagesBuilt();
    if (!m_defaultBuffer) return nullptr;
    m_flags |= FLAG_DEFAULT_INSTANCE_GIVEN;
    // Points into the default image itself, so a write through it would change what
    // constructObject copies into later objects.
    return m_defaultBuffer + m_offsetToBaseInAllocatedBlock;
}

void* PClassDescriptor::constructObject(void* baseAddress) {
    ensureImagesBuilt();
    uint8_t* const base = static_cast<uint8_t*>(baseAddress);
    // The caller passes the base address, and the allocated block may begin before it.
    uint8_t* const block = base - m_offsetToBaseInAllocatedBlock;
    if (m_defaultBuffer) {
        // The copy replaces the constructor call, so no constructor runs on this path.
        std::memcpy(block, m_defaultBuffer, m_size);
        return baseAddress;
    }
    if (!constructInPlace(block)) return nullptr;
    // Embedded objects take their own class's default image.
    for (const PClassDescriptor* walked = this; walked; walked = walked->m_parent) {
        for (PClassDataMember* m = walked->firstDataMember(); m; m = walked->nextDataMember(m)) {
            PClassDescriptor* c = ClassOfMember(m);
            if (!c || m->isPointer() || m->getArrayKind() == PARRAY_DYNAMIC) continue;
            const uint8_t* image = c->getDefaultImage();
            const uint32_t count = FixedCount(m);
            uint8_t* element = m->addressIn(base) + c->storageToBase();
            for (uint32_t i = 0; i < count; ++i, element += c->m_size) {
                // The object the constructor made is destroyed before its bytes are overwritten,
                // except where the walked class is dynamic.
                if (!(walked->m_flags & FLAG_DYNAMIC)) c->destructInPlace(element);
                if (image) std::memcpy(element - c->m_offsetToBaseInAllocatedBlock, image, c->m_size);
            }
        }
    }
    return baseAddress;
}

// Puts default bytes back wherever the validation image is 0xFF and leaves the covered member
// bytes alone. The objects must lie m_size bytes apart, with baseAddress being the base of the
// first.
bool PClassDescriptor::restoreMaskedDefaults(void* baseAddress, uint32_t count) {
    if (m_flags & FLAG_FULLY_COVERED) return true;
    ensureImagesBuilt();
    if (!baseAddress || !m_defaultBuffer || !m_validationBuffer) return false;
    uint8_t* block = static_cast<uint8_t*>(baseAddress) - m_offsetToBaseInAllocatedBlock;
    // A word at a time; words without a marked byte stay as they are.
    for (uint32_t object = 0; object < count; ++object, block += m_size) {
        for (uint32_t i = 0; i < m_size; i += 8) {
            // The last word may be short: size 20 is handled as 8, 8 and 4 bytes, so nothing past
            // the object is read or written.
            const uint32_t bytes = m_size - i < 8 ? m_size - i : 8;
            uint64_t image = 0, marked = 0, word = 0;
            std::memcpy(&marked, m_validationBuffer + i, bytes);
            if (!marked) continue;
            std::memcpy(&image, m_defaultBuffer + i, bytes);
            std::memcpy(&word, block + i, bytes);
            // Picks byte by byte: a marked byte 0x22 with image byte 0x11 becomes 0x11, and an
            // unmarked one stays 0x22.
            word = (image & marked) | (word & ~marked);
            std::memcpy(block + i, &word, bytes);
        }
    }
    return true;
}

// ---- Member-wise walks ----

void PClassDescriptor::endianSwapMembersOf(const PClassDescriptor* walked, void* baseAddress, bool fromFile) const {
    // Counts and types are read from the object during the walk, so they must be in native order
    // when needed. Walking forward from a file swaps an earlier count member before the array that
    // uses it; walking backward to a file swaps it after.
    PClassDataMember* m = fromFile ? walked->firstDataMember() : walked->lastDataMember();
    for (; m; m = fromFile ? walked->nextDataMember(m) : walked->prevDataMember(m)) {
        const uint32_t kind = m->getArrayKind();
        const bool inlineSingle = (m->m_flags & PCLASSMEMBER_INLINE_SINGLE) != 0;
        if (m->isPointer() || (kind == PARRAY_DYNAMIC && !inlineSingle)) continue;
        const PClassDataMemberArray* array = m->asArray();
        uint32_t count = 1;
        if (array && (kind == PARRAY_FIXED_SIZE || inlineSingle)) count = array->getCount(baseAddress);
        // The element lies inside the object only when the count is exactly 1.
        if (inlineSingle && count != 1) continue;
        void* address = kind == PARRAY_FIXED_SIZE ? const_cast<void*>(array->getDataConst(baseAddress))
                                                  : m->addressIn(baseAddress);
        // The type is asked for per instance, as it may depend on the object's contents.
        m->getTypeForInstance(baseAddress)->endianSwapArray(address, count, fromFile);
    }
}

void PClassDescriptor::endianSwapMembers(void* baseAddress, bool fromFile) const {
    for (const PClassDescriptor* walked = this; walked; walked = walked->m_parent)
        endianSwapMembersOf(walked, baseAddress, fromFile);
}

void PClassDescriptor::copyMembers(void* destination, const void* source) const {
    // Both addresses are base addresses, as the walk adds base-relative offsets to them.
    PCopyContext context = {static_cast<const uint8_t*>(source), static_cast<uint8_t*>(destination), false};
    copyMembersWalk(context);
}

void PClassDescriptor::copyMembersWalk(PCopyContext& context) const {
    for (const PClassDescriptor* walked = this; walked; walked = walked->m_parent) {
        for (PClassDataMember* m = walked->firstDataMember(); m; m = walked->nextDataMember(m)) {
            const uint32_t kind = m->getArrayKind();
            const bool container = kind == PARRAY_ZODIV_ARRAY || kind == PARRAY_ZODIV_SHARRAY;
            // A null destination means the enclosing container has already been adopted, so this
            // level only walks the source.
            if (context.m_destination) {
                // Arrays are handed over through adopt with the source's data and count instead of
                // having their bytes copied here.
                if (kind == PARRAY_DYNAMIC || container) {
                    PClassDataMemberArray* array = const_cast<PClassDataMemberArray*>(m->asArray());
                    array->adopt(context.m_destination, const_cast<void*>(array->getDataConst(context.m_source)),
                                 int32_t(array->getCount(context.m_source)));
                    if (container) context.m_container = true;
                } else if (!ClassOfMember(m) || m->isPointer()) {
                    std::memcpy(m->addressIn(context.m_destination), m->addressIn(context.m_source),
                                size_t(FixedCount(m)) * memberStorageSize(m, nullptr));
                }
            }
            PType* type = m->getTypeForInstance(context.m_source);
            PClassDescriptor* c = type ? type->asClassDescriptor() : nullptr;
            if (!c || m->isPointer()) continue;
            uint32_t count = FixedCount(m);
            // Comes to 1 for an inline single element and 0 otherwise, so elements outside the
            // object are not visited.
            if (kind == PARRAY_DYNAMIC)
                count = (m->m_flags & PCLASSMEMBER_INLINE_SINGLE) && m->asArray()->getCount(context.m_source) == 1;
            const int64_t at = BaseRelativeOffset(m) + c->storageToBase();
            for (uint32_t i = 0; i < count; ++i) {
                const int64_t step = at + int64_t(i) * c->m_size;
                // Elements of a container get no destination, because adopt has dealt with them;
                // the others move source and destination by the same step.
                PCopyContext element = {context.m_source + step,
                                        container || !context.m_destination ? nullptr : context.m_destination + step,
                                        context.m_container};
                c->copyMembersWalk(element);
            }
        }
    }
}

}  // namespace Zodiv
