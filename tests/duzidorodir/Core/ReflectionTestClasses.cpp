/*
 * Supplies the reflection data of the shared test classes and starts the reflection system. The
 * macro blocks list the members and methods that each descriptor knows, and the member walks and
 * masks work from those lists. StartReflection then registers the descriptors, and it has to run
 * before a test relies on them.
 */
#include "ReflectionTestClasses.h"

#include "ZodivNamespace.h"

namespace reflectiontest {

using namespace Zodiv;

ZODIV_CONCRETE_CLASS(PCovered, PBase) {
    ZODIV_MEMBER(m_a);
    ZODIV_MEMBER(m_b);
}

ZODIV_CONCRETE_CLASS(PShape, PBase) {
    ZODIV_MEMBER(m_id);
    ZODIV_MEMBER(m_flags);
    ZODIV_METHOD(area);
    ZODIV_METHOD(describe);
    ZODIV_FUNCTION(Create);
}

ZODIV_CONCRETE_CLASS(PCircle, PShape) {
    ZODIV_MEMBER(m_inner);
    ZODIV_MEMBER(m_next, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_fixed);
    ZODIV_MEMBER(m_wide);
    ZODIV_ENUM_MEMBER(m_mode, 3);
    ZODIV_MEMBER(m_count);
    // Keeps bit 31 of the count out of the write mask, while the member still counts as covered.
    ZODIV_WRITE_MASK(m_count, 0x7FFFFFFFu);
    ZODIV_METHOD(area);
}

ZODIV_ABSTRACT_CLASS(PAbstractThing, PBase) {
    ZODIV_MEMBER(m_value);
}

static uint32_t SampleCount(const void* object) { return static_cast<const PSamples*>(object)->m_valueCount; }

// Takes over the given pointer without copying the elements or freeing the previous array. A
// negative count is refused before anything changes; zero is accepted.
static PResult AdoptSamples(void* object, void* elements, int32_t count) {
    if (count < 0) return PE_INVALID;
    PSamples* samples = static_cast<PSamples*>(object);
    samples->m_values = static_cast<float*>(elements);
    samples->m_valueCount = uint32_t(count);
    return PE_NOERR;
}

ZODIV_CONCRETE_CLASS(PSamples, PBase) {
    ZODIV_DYNAMIC_ARRAY(m_values, float, 4, SampleCount, nullptr, AdoptSamples);
    ZODIV_MEMBER(m_valueCount);
    ZODIV_MEMBER(m_ids);
}

ZODIV_CONCRETE_CLASS(PSelfAware, PBase) {
    ZODIV_MEMBER(m_self);
}

ZODIV_CONCRETE_CLASS(PHolder, PBase) {
    ZODIV_MEMBER(m_id);
    ZODIV_MEMBER(m_shapes);
    ZODIV_MEMBER(m_codes);
    ZODIV_MEMBER(m_name);
    ZODIV_MEMBER(m_labels);
}

void StartReflection() {
    static bool s_started = false;
    if (s_started) return;
    s_started = true;
    RegisterBasicTypes();
    // PBase comes before the test classes because they name it as their parent.
    PType::registerType(GetTypeDescriptor<PBase>());
    GetTypeDescriptor<PBase>()->completeRegistration();
    PClassDescriptor* const classes[] = {
        GetTypeDescriptor<PClassDescriptor>(), GetTypeDescriptor<PClassMember>(), GetTypeDescriptor<PNamespace>(),
        GetTypeDescriptor<PCovered>(),         GetTypeDescriptor<PShape>(),       GetTypeDescriptor<PCircle>(),
        GetTypeDescriptor<PAbstractThing>(),   GetTypeDescriptor<PSamples>(),     GetTypeDescriptor<PSelfAware>(),
        GetTypeDescriptor<PString>(),          GetTypeDescriptor<PHolder>(),
    };
    for (PClassDescriptor* c : classes) c->registerMembers();
    // Follows the loop, so the namespace is initialised with the members of these classes already
    // registered.
    PNamespace::GetGlobalNamespace()->initialise();
    PClassDescriptor::AssignClassIds();
}

}  // namespace reflectiontest
