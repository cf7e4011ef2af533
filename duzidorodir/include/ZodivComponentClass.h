#pragma once
// The scene's component class, known to the core by registration: its
// objects, and those of every class derived from it, keep their own class in
// a field, so that classes built at load time and script pushes can set and
// read it without the core depending on the scene.
#include <cstdint>

namespace Zodiv {

class PClassDescriptor;

// Set when the component class registers its members; the field lies
// typeFieldOffset bytes from an object's base part.
void SetComponentClass(PClassDescriptor* componentClass, uint32_t typeFieldOffset);
// Null before the registration.
PClassDescriptor* GetComponentClass();
// The class a component, given by its base address, records for itself.
PClassDescriptor* GetRecordedComponentType(const void* baseAddress);
// When the class derives from the component class and its default image
// holds the whole field: the class itself is written there.
void StampComponentType(PClassDescriptor* descriptor);

}  // namespace Zodiv
