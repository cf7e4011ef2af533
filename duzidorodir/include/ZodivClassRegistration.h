#pragma once
// A module's start: its classes registered as types, with their members.
#include <initializer_list>

namespace Zodiv {

class PClassDescriptor;

// Each class registered as a type and its members, once.
void RegisterClasses(std::initializer_list<PClassDescriptor*> classes);

}  // namespace Zodiv
