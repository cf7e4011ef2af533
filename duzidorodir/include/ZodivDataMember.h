#pragma once
// Records of a class's contents: data members of every kind, annotations,
// method, function and static-data records.
#include <cstdint>

#include "ZodivReflectBase.h"
#include "ZodivResult.h"

struct lua_State;

namespace Zodiv {

class PType;
class PClassDescriptor;
class PClassLayoutInterface;
class PClassDataMemberArray;
class PIClassDataMemberDynamicType;
class PCaller;

enum : uint32_t {
    PCLASSMEMBER_OWNED_NAME = 0x1,   // the record owns a heap copy of its name
    PCLASSMEMBER_POINTER = 0x2,      // holds a pointer to an object of the member's type
    PCLASSMEMBER_DYNAMIC_TYPE = 0x4, // data member: type given per object; call: any argument count
    PCLASSMEMBER_VARARGS = 0x4,
    PCLASSMEMBER_HIDDEN = 0x8,       // hidden from scripts
    PCLASSMEMBER_READ_ONLY = 0x10,   // read-only for scripts
    PCLASSMEMBER_ENUM = 0x20,
    PCLASSMEMBER_INLINE_SINGLE = 0x40, // out-of-line array holding a single element inline
};

// Array kinds of data members.
enum : uint32_t {
    PARRAY_NONE = 0,
    PARRAY_FIXED_SIZE = 1,
    PARRAY_DYNAMIC = 2,
    PARRAY_ZODIV_ARRAY = 3,
    PARRAY_ZODIV_SHARRAY = 4,
};

// The record every member, method and function record starts with.
class PClassMember : public PBase, public PSimpleDoubleListElement<PClassMember> {
public:
    PClassMember(PClassDescriptor* owner, const char* name, uint32_t flags);
    ~PClassMember();
    const char* getName() const { return m_name; }

    PClassDescriptor* m_classDescriptor;
    const char* m_name;
    uint32_t m_flags;
};
using PClassData = PClassMember;

// A kind of annotation; annotations are found by the identity of this record.
struct PAnnotationKind {
    const char* m_name;
    void* m_reserved;
};
// "WriteMask": the member's write-mask bytes come from the annotation's value.
PAnnotationKind* GetWriteMaskAnnotationKind();

class PAnnotation : public PSimpleDoubleListElement<PAnnotation> {
public:
    PAnnotation(const PAnnotationKind* kind, PType* valueType, uint32_t value = 0)
        : m_kind(kind), m_valueType(valueType), m_value(value) {}
    virtual ~PAnnotation() = default;
    virtual const void* getValueAddress() const = 0;

    const PAnnotationKind* m_kind;
    PType* m_valueType;
    uint32_t m_value;
};

template <class T>
class PAnnotationWithValue final : public PAnnotation {
public:
    PAnnotationWithValue(const PAnnotationKind* kind, PType* valueType, T value)
        : PAnnotation(kind, valueType), m_annotationValue(value) {}
    const void* getValueAddress() const override { return &m_annotationValue; }
    T m_annotationValue;
};

// An annotation list head. Destroying it unlinks the annotations, never frees them.
class PAnnotatable {
public:
    ~PAnnotatable() { m_annotations.unlinkAll(); }
    void addAnnotation(PAnnotation* annotation) { m_annotations.prepend(annotation); }
    PAnnotation* findAnnotation(const PAnnotationKind* kind) const;

    PSimpleDoubleList<PAnnotation> m_annotations;
};

class PClassDataMember : public PClassData, public PAnnotatable {
public:
    // Adds itself to the owning class; a refused member exists but is not linked.
    PClassDataMember(PClassDescriptor* owner, PType* type, const char* name, uint32_t offset, uint32_t flags,
                     uint32_t arrayKind = PARRAY_NONE, const PClassLayoutInterface* layout = nullptr);
    virtual ~PClassDataMember();
    PClassDataMember(const PClassDataMember&) = delete;
    PClassDataMember& operator=(const PClassDataMember&) = delete;

    virtual PClassDataMemberArray* asArray() { return nullptr; }
    virtual void getValueFromScriptContext(lua_State* state, void* baseAddress) const;
    virtual void putValueToScriptContext(lua_State* state, const void* baseAddress) const;

    const PClassDataMemberArray* asArray() const { return const_cast<PClassDataMember*>(this)->asArray(); }
    uint32_t getArrayKind() const;
    bool isPointer() const { return (m_flags & PCLASSMEMBER_POINTER) != 0; }
    // The member's type in that object: the dynamic-type interface's answer, or m_type.
    PType* getTypeForInstance(const void* baseAddress) const;
    // The member's address in an object given by its base address.
    uint8_t* addressIn(const void* baseAddress) const;
    bool isLinked() const { return PSimpleDoubleListElement<PClassMember>::isLinked(); }

    PType* m_type;
    uint32_t m_offset;
    PIClassDataMemberDynamicType* m_dynamicType = nullptr;
};

// A plain member with the largest value of its enumeration.
class PClassDataMemberEnum final : public PClassDataMember {
public:
    PClassDataMemberEnum(PClassDescriptor* owner, PType* type, const char* name, uint32_t offset, uint32_t flags,
                         uint32_t value)
        : PClassDataMember(owner, type, name, offset, flags | PCLASSMEMBER_ENUM), m_enumValue(value) {}
    uint32_t m_enumValue;
};

class PClassDataMemberArray : public PClassDataMember {
public:
    PClassDataMemberArray(PClassDescriptor* owner, PType* type, const char* name, uint32_t offset, uint32_t flags,
                          uint32_t arrayKind, uint32_t elementAlignment)
        : PClassDataMember(owner, type, name, offset, flags, arrayKind),
          m_elementAlignment(elementAlignment), m_arrayKind(arrayKind) {}

    PClassDataMemberArray* asArray() override { return this; }
    // Every element crosses: a table of count entries.
    void getValueFromScriptContext(lua_State* state, void* baseAddress) const override;
    void putValueToScriptContext(lua_State* state, const void* baseAddress) const override;
    virtual uint32_t getCount(const void* baseAddress) const = 0;
    virtual PResult resize(void* baseAddress, uint32_t count);
    virtual void* getData(void* baseAddress) const = 0;
    virtual const void* getDataConst(const void* baseAddress) const {
        return getData(const_cast<void*>(baseAddress));
    }
    virtual PResult adopt(void* baseAddress, void* elements, int32_t count);
    virtual PType* getElementType() const { return m_type; }
    virtual bool elementsArePointers() const { return isPointer(); }

    uint32_t m_elementAlignment;
    uint32_t m_arrayKind;
};

// Kind 1: count elements in place.
class PClassDataMemberArrayFixedSize final : public PClassDataMemberArray {
public:
    PClassDataMemberArrayFixedSize(PClassDescriptor* owner, PType* elementType, const char* name, uint32_t offset,
                                   uint32_t flags, uint32_t count);
    uint32_t getCount(const void*) const override { return m_count; }
    void* getData(void* baseAddress) const override { return addressIn(baseAddress); }

    uint32_t m_count;
};

// Kind 2: a pointer to out-of-line elements, reached through hooks.
class PClassDataMemberArrayDynamicBase : public PClassDataMemberArray {
public:
    using CountHook = uint32_t (*)(const void* baseAddress);
    using DataHook = void* (*)(void* baseAddress);
    using AdoptHook = PResult (*)(void* baseAddress, void* elements, int32_t count);

    PClassDataMemberArrayDynamicBase(PClassDescriptor* owner, PType* elementType, const char* name,
                                     uint32_t offset, uint32_t flags, uint32_t elementAlignment,
                                     CountHook count, DataHook data, AdoptHook adopt)
        : PClassDataMemberArray(owner, elementType, name, offset, flags, PARRAY_DYNAMIC, elementAlignment),
          m_countHook(count), m_dataHook(data), m_adoptHook(adopt) {}

    uint32_t getCount(const void* baseAddress) const override;
    void* getData(void* baseAddress) const override;
    PResult adopt(void* baseAddress, void* elements, int32_t count) override;

    CountHook m_countHook;
    DataHook m_dataHook;
    AdoptHook m_adoptHook;
};

// T is the element type; its record is the member's type.
template <class T>
class PClassDataMemberArrayDynamic final : public PClassDataMemberArrayDynamicBase {
public:
    using PClassDataMemberArrayDynamicBase::PClassDataMemberArrayDynamicBase;
};

// Gives a member's actual type per object (asset references).
class PIClassDataMemberDynamicType {
public:
    explicit PIClassDataMemberDynamicType(PClassDataMember* member);
    virtual ~PIClassDataMemberDynamicType();
    virtual PType* getTypeForInstance(const void* baseAddress) const = 0;

    PClassDataMember* m_member;
};

// A script-callable method or static function; the caller performs the call.
class PClassMethod : public PClassMember {
public:
    PClassMethod(PClassDescriptor* owner, const char* name, uint32_t flags = 0, PCaller* caller = nullptr)
        : PClassMember(owner, name, flags), m_caller(caller) {}
    PCaller* m_caller;
};

// A static variable visible to scripts.
class PClassStaticData : public PClassMember {
public:
    PClassStaticData(PClassDescriptor* owner, const char* name, uint32_t flags, PType* type, void* address)
        : PClassMember(owner, name, flags), m_type(type), m_address(address) {}
    PType* m_type;
    void* m_address;
};

}  // namespace Zodiv
