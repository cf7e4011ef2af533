#pragma once
// Locators: named markers placed in a scene by a world-matrix object, each
// of one of a few shape types. Nothing interprets the shape beyond loading,
// scripts and copying.
#include "ZodivNamedSemantic.h"
#include "ZodivReflect.h"
#include "ZodivString.h"

namespace Zodiv {
class PWorldMatrix;
}

namespace Zodiv::PGameplay {

// "Cross", "Cube" and "Plane", registered in that order before main, so the
// registry runs "Plane", "Cube", "Cross".
class PLocatorShapeType : public PNamedSemantic<PLocatorShapeType> {
public:
    // Registered at once; a refused name stays out of the registry.
    explicit PLocatorShapeType(const char* name);
};
ZODIV_DECLARE_NAMED_SEMANTIC(PLocatorShapeType);

PLocatorShapeType& GetCrossShapeType();
PLocatorShapeType& GetCubeShapeType();
PLocatorShapeType& GetPlaneShapeType();
// The shape types' descriptor: files and scripts name a shape type by its name.
PNamedSemanticDescriptorForType<PLocatorShapeType>* GetLocatorShapeTypeDescriptor();

class PLocator : public PBase {
    ZODIV_CLASS(PLocator);

public:
    PLocator() : m_shapeType(&GetCrossShapeType()) {}
    // The placement and shape as they are, the name duplicated.
    PLocator(const PLocator& other);
    PLocator& operator=(const PLocator& other);

    PWorldMatrix* getLocalToWorldMatrix() const { return m_localToWorldMatrix; }
    void setLocalToWorldMatrix(PWorldMatrix* worldMatrix) { m_localToWorldMatrix = worldMatrix; }
    // Null when the locator has no name.
    const char* getName() const { return m_name.text(); }
    // An owned copy; null clears the name. 13, unchanged, without memory.
    PResult setName(const char* name);

    PWorldMatrix* m_localToWorldMatrix = nullptr;  // not owned
    PString m_name;
    PLocatorShapeType* m_shapeType;
};
static_assert(sizeof(PLocator) == 24, "a locator is three pointers");

}  // namespace Zodiv::PGameplay
