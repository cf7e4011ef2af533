#pragma once
// The engine array and the short array. Both keep a 32-bit count word whose
// bit 31 says the storage belongs to someone else (a loaded cluster, a static
// table, the caller); such storage is never freed or destroyed by the array.
// Owned storage always comes from the aligned heap.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "ZodivMemory.h"
#include "ZodivPrint.h"
#include "ZodivResult.h"

namespace Zodiv {

class PString;

constexpr uint32_t PARRAY_NOT_OWNED = 0x80000000u;
constexpr uint32_t PARRAY_COUNT_MASK = 0x7FFFFFFFu;

namespace PArrayDetail {

template <typename T>
inline void ConstructCopies(T* dst, const T* src, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) ::new (static_cast<void*>(dst + i)) T(src[i]);
}

// Value-initialised: pointers and numbers become zero.
template <typename T>
inline void ConstructDefaults(T* dst, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) ::new (static_cast<void*>(dst + i)) T();
}

template <typename T>
inline void DestroyElements(T* els, uint32_t n) {
    if constexpr (!std::is_trivially_destructible_v<T>) {
        for (uint32_t i = 0; i < n; ++i) els[i].~T();
    }
}

}  // namespace PArrayDetail

// Engine array: count word, then the element pointer (16 bytes). Alignment is
// that of owned storage; pointer arrays use 8, character arrays 1.
template <typename T, size_t Alignment = alignof(T)>
class PArray {
    static_assert((Alignment & (Alignment - 1)) == 0, "array alignment must be a power of two");

public:
    uint32_t m_count = 0;  // bits 0-30 the count, bit 31 set: storage not owned
    T* m_els = nullptr;

    constexpr PArray() = default;
    // Copies element by element into new owned storage (empty when out of memory).
    PArray(const PArray& other) { copyElementsFrom(other); }
    PArray& operator=(const PArray& other) {
        if (this != &other) copyElementsFrom(other);
        return *this;
    }
    ~PArray() {
        release();
        m_els = nullptr;
        m_count = 0;
    }

    uint32_t getCount() const { return m_count & PARRAY_COUNT_MASK; }
    bool isOwned() const { return (m_count & PARRAY_NOT_OWNED) == 0; }
    T* getData() { return m_els; }
    const T* getData() const { return m_els; }
    T& operator[](uint32_t index) { return m_els[index]; }
    const T& operator[](uint32_t index) const { return m_els[index]; }
    T* begin() { return m_els; }
    T* end() { return m_els + getCount(); }
    const T* begin() const { return m_els; }
    const T* end() const { return m_els + getCount(); }

    // New storage of count elements holding the first min(n, count) old ones;
    // the rest is zeroed. Null for count 0 or when the heap refuses.
    static T* copyToNewStorage(uint32_t count, const T* old, uint32_t n) {
        static_assert(std::is_trivially_copyable_v<T>, "raw storage copies are for plain elements");
        if (count == 0) return nullptr;
        T* storage = allocateStorage(count);
        if (storage == nullptr) return nullptr;
        if (n > count) n = count;
        if (n != 0) std::memcpy(storage, old, size_t(n) * sizeof(T));
        std::memset(static_cast<void*>(storage + n), 0, size_t(count - n) * sizeof(T));
        return storage;
    }

    // Takes new storage; the count word is kept as given, bit 31 included.
    // Old storage is released first when owned and not the new storage.
    void setArray(T* storage, uint32_t countWord) {
        if (storage != m_els) release();
        m_els = storage;
        m_count = countWord;
    }

    // Count elements keeping the first min(count, old count). Nothing happens
    // when the count word already equals count (a borrowed array never does).
    // 13, array unchanged, when storage cannot be had.
    PResult resizeWithPreserve(uint32_t count) {
        if (m_count == count) return PE_NOERR;
        if (count > PARRAY_COUNT_MASK) return PE_INVALID;
        uint32_t keep = getCount() < count ? getCount() : count;
        PResult result = rebuild(count, keep);
        if (result != PE_NOERR && std::is_pointer_v<T>) {
            PrintLocatedMessageAt(__FILE__, __LINE__, __PRETTY_FUNCTION__, "Insufficient memory to resize array");
        }
        return result;
    }

    // Count value-initialised (zeroed) elements; the old contents are dropped.
    PResult resize(uint32_t count) {
        if (count > PARRAY_COUNT_MASK) return PE_INVALID;
        PResult result = rebuild(count, 0);
        if (result != PE_NOERR && std::is_pointer_v<T>) {
            PrintLocatedMessageAt(__FILE__, __LINE__, __PRETTY_FUNCTION__,
                                  "Insufficient memory to resize array (%d bytes)",
                                  static_cast<int>(size_t(count) * sizeof(T)));
        }
        return result;
    }

    // One more element, written last. 13, array unchanged, when out of memory.
    PResult append(const T& value) {
        uint32_t count = getCount();
        if (count == PARRAY_COUNT_MASK) return PE_INVALID;
        T* storage = allocateStorage(count + 1);
        if (storage == nullptr) return PE_OUT_OF_MEMORY;
        PArrayDetail::ConstructCopies(storage, m_els, count);
        ::new (static_cast<void*>(storage + count)) T(value);  // before release: value may be ours
        release();
        m_els = storage;
        m_count = count + 1;
        return PE_NOERR;
    }

    // Index of the first string at or after start whose text is `text` (the
    // same pointer, ownership bit ignored, or the same characters); -1 when none.
    int32_t findText(const char* text, uint32_t start) const
        requires std::is_same_v<T, PString>
    {
        for (uint32_t i = start; i < getCount(); ++i) {
            if (m_els[i] == text) return static_cast<int32_t>(i);
        }
        return -1;
    }

private:
    static T* allocateStorage(uint32_t count) {
        return static_cast<T*>(AllocateAlignedMemory(size_t(count) * sizeof(T), Alignment));
    }

    // Destroys and frees owned storage; leaves the members as they are.
    void release() {
        if (m_els == nullptr || !isOwned()) return;
        PArrayDetail::DestroyElements(m_els, getCount());
        FreeMemory(m_els);
    }

    PResult rebuild(uint32_t count, uint32_t keep) {
        T* storage = nullptr;
        if (count != 0) {
            storage = allocateStorage(count);
            if (storage == nullptr) return PE_OUT_OF_MEMORY;
            PArrayDetail::ConstructCopies(storage, m_els, keep);
            PArrayDetail::ConstructDefaults(storage + keep, count - keep);
        }
        release();
        m_els = storage;
        m_count = count;
        return PE_NOERR;
    }

    void copyElementsFrom(const PArray& other) {
        uint32_t count = other.getCount();
        T* storage = count != 0 ? allocateStorage(count) : nullptr;
        if (count != 0 && storage == nullptr) count = 0;
        PArrayDetail::ConstructCopies(storage, other.m_els, count);
        release();
        m_els = storage;
        m_count = count;
    }
};

static_assert(sizeof(PArray<void*>) == 16, "an engine array is a count word and a pointer");
static_assert(offsetof(PArray<void*>, m_count) == 0 && offsetof(PArray<void*>, m_els) == 8);

// Short array: one element lives in the field itself, so only storage of two
// or more elements is ever allocated. Reflected ones hold 8-byte elements
// (mostly pointers); the back end's buffer slots are wider.
template <typename T>
class PSharray {
    static_assert(alignof(T) <= 8, "short-array storage is 8-byte aligned");

public:
    uint32_t m_count = 0;  // bits 0-30 the count, bit 31 set: storage not owned
    union Field {
        T* m_els;  // count above 1
        T m_one;   // count 1
        constexpr Field() : m_els(nullptr) {}
        ~Field() {}
    } m_u;

    constexpr PSharray() = default;
    // The copy owns its storage; an empty copy when out of memory.
    PSharray(const PSharray& other) {
        if (copyFrom(other) != PE_NOERR) m_count = 0;
    }
    PSharray& operator=(const PSharray& other) {
        copyFrom(other);
        return *this;
    }
    ~PSharray() {
        release();
        m_count = 0;
        m_u.m_els = nullptr;
    }

    uint32_t getCount() const { return m_count & PARRAY_COUNT_MASK; }
    bool isOwned() const { return (m_count & PARRAY_NOT_OWNED) == 0; }
    T* inlineStorage() { return &m_u.m_one; }
    T* getData() {
        uint32_t count = getCount();
        return count == 0 ? nullptr : count == 1 ? &m_u.m_one : m_u.m_els;
    }
    const T* getData() const { return const_cast<PSharray*>(this)->getData(); }
    T& operator[](uint32_t index) { return getData()[index]; }
    const T& operator[](uint32_t index) const { return getData()[index]; }
    T* begin() { return getData(); }
    T* end() { return getData() + getCount(); }
    const T* begin() const { return getData(); }
    const T* end() const { return getData() + getCount(); }

    // Takes new storage with the count word as given. A count of 1 lives in the
    // field: its storage is inlineStorage(), which the caller has filled.
    void setStorage(T* storage, uint32_t countWord) {
        ZODIV_ASSERT((countWord & PARRAY_COUNT_MASK) != 1 || storage == inlineStorage(),
                     "a one-element short array keeps its element in place");
        uint32_t count = getCount();
        if (count > 1 && m_u.m_els != storage) {
            release();
        } else if (count == 1 && storage != inlineStorage()) {
            release();  // the element in place is about to be overwritten
        }
        m_count = countWord;
        if (storage != inlineStorage()) m_u.m_els = storage;
    }

    // Element-wise copy of other; the copy owns its storage. 13, array
    // unchanged, when out of memory.
    PResult copyFrom(const PSharray& other) {
        if (this == &other) return PE_NOERR;
        uint32_t count = other.getCount();
        const T* source = other.getData();
        if (count > 1) {
            T* storage = allocateStorage(count);
            if (storage == nullptr) return PE_OUT_OF_MEMORY;
            PArrayDetail::ConstructCopies(storage, source, count);
            release();
            m_u.m_els = storage;
        } else if (count == 1) {
            T element(source[0]);
            release();
            ::new (static_cast<void*>(&m_u.m_one)) T(std::move(element));
        } else {
            release();
            m_u.m_els = nullptr;
        }
        m_count = count;
        return PE_NOERR;
    }

    // Count value-initialised (zeroed) elements. 13, unchanged, when out of memory.
    PResult resize(uint32_t count) {
        if (count > PARRAY_COUNT_MASK) return PE_INVALID;
        return rebuild(count, 0);
    }

    // Keeps the first min(old, count) elements and zeroes the rest, moving
    // between the field and the heap as the count crosses 1.
    PResult resizeWithPreserve(uint32_t count) {
        if (m_count == count) return PE_NOERR;
        if (count > PARRAY_COUNT_MASK) return PE_INVALID;
        return rebuild(count, getCount() < count ? getCount() : count);
    }

    PResult append(const T& value) {
        uint32_t count = getCount();
        if (count == PARRAY_COUNT_MASK) return PE_INVALID;
        T element(value);  // value may live in the storage being replaced
        PResult result = rebuild(count + 1, count);
        if (result == PE_NOERR) getData()[count] = std::move(element);
        return result;
    }

private:
    static T* allocateStorage(uint32_t count) {
        return static_cast<T*>(AllocateAlignedMemory(size_t(count) * sizeof(T), 8));
    }

    // Destroys the elements we hold (the one in place always, heap ones when
    // owned) and frees owned heap storage; leaves the members as they are.
    void release() {
        uint32_t count = getCount();
        if (count == 1) {
            PArrayDetail::DestroyElements(&m_u.m_one, 1);
        } else if (count > 1 && isOwned() && m_u.m_els != nullptr) {
            PArrayDetail::DestroyElements(m_u.m_els, count);
            FreeMemory(m_u.m_els);
        }
    }

    PResult rebuild(uint32_t count, uint32_t keep) {
        T* source = getData();
        if (count > 1) {
            T* storage = allocateStorage(count);
            if (storage == nullptr) return PE_OUT_OF_MEMORY;
            PArrayDetail::ConstructCopies(storage, source, keep);
            PArrayDetail::ConstructDefaults(storage + keep, count - keep);
            release();
            m_u.m_els = storage;
        } else if (count == 1) {
            T element = keep != 0 ? T(source[0]) : T();
            release();
            ::new (static_cast<void*>(&m_u.m_one)) T(std::move(element));
        } else {
            release();
            m_u.m_els = nullptr;
        }
        m_count = count;
        return PE_NOERR;
    }
};

static_assert(sizeof(PSharray<void*>) == 16, "a short array is a count word and one 8-byte field");
static_assert(offsetof(PSharray<void*>, m_count) == 0 && offsetof(PSharray<void*>, m_u) == 8);

}  // namespace Zodiv
