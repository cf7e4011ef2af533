// Locators and their shape types.
#include "Gameplay/ZodivLocator.h"

#include "Gameplay/ZodivGameplayNamedValues.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScriptingCaller.h"

namespace Zodiv::PGameplay {

ZODIV_DEFINE_NAMED_SEMANTIC_REGISTRY_(PLocatorShapeType, "Zodiv::PGameplay::PLocatorShapeType", PNAMED_SEMANTIC_REPORTS)

PNamedSemanticDescriptorForType<PLocatorShapeType>* ZodivNamedSemanticDescriptorOf(const PLocatorShapeType*) {
    // Built on the first call and then shared, so every caller gets the same descriptor.
    static PNamedValueScriptDescriptor<PNamedSemanticDescriptorForType<PLocatorShapeType>> s_descriptor(
        "PLocatorShapeType");
    return &s_descriptor;
}

PNamedSemanticDescriptorForType<PLocatorShapeType>* GetLocatorShapeTypeDescriptor() {
    // The null pointer only chooses the overload by its type; the function doesn't read it.
    return ZodivNamedSemanticDescriptorOf(static_cast<const PLocatorShapeType*>(nullptr));
}

// The object registers its own address, so it has to stay in place for as long as it is
// registered; the three shapes below are static for that reason.
PLocatorShapeType::PLocatorShapeType(const char* name) : PNamedSemantic(name) { RegisterObject(this); }

namespace {
// In registration order; each leaves the registry at exit.
PLocatorShapeType s_cross("Cross");
PLocatorShapeType s_cube("Cube");
PLocatorShapeType s_plane("Plane");
}  // namespace

// These hand out globals of this file, so they should not be used from the initialisers of globals
// elsewhere, which may run before the shapes are built.
PLocatorShapeType& GetCrossShapeType() { return s_cross; }
PLocatorShapeType& GetCubeShapeType() { return s_cube; }
PLocatorShapeType& GetPlaneShapeType() { return s_plane; }

ZODIV_CONCRETE_CLASS(PLocator, PBase) {
    ZODIV_MEMBER(m_localToWorldMatrix);
    ZODIV_MEMBER(m_name);
    ZODIV_MEMBER(m_shapeType);
    ZODIV_SCRIPT_METHOD(getLocalToWorldMatrix);
    ZODIV_SCRIPT_METHOD(setLocalToWorldMatrix);
    ZODIV_SCRIPT_METHOD(getName);
    ZODIV_SCRIPT_METHOD(setName);
}

// Members are listed by hand here and in operator=, so a member added to the class has to be added
// in both or copies will lack it.
PLocator::PLocator(const PLocator& other)
    : m_localToWorldMatrix(other.m_localToWorldMatrix), m_name(other.m_name), m_shapeType(other.m_shapeType) {}

PLocator& PLocator::operator=(const PLocator& other) {
    if (this == &other) return *this;
    m_localToWorldMatrix = other.m_localToWorldMatrix;
    m_name = other.m_name;
    m_shapeType = other.m_shapeType;
    return *this;
}

PResult PLocator::setName(const char* name) { return AssignDuplicateString(m_name, name); }

}  // namespace Zodiv::PGameplay
