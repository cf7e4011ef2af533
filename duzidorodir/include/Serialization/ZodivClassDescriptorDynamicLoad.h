#pragma once
// What the stored classes and members of a loaded cluster become: the
// post-load operations of the records of classes built at load time.
#include "ZodivResult.h"

namespace Zodiv {

class PInstanceList;

// Every stored class of the list is built anew on its stored super class and
// name, in the cluster's namespace. 6, with nothing changed, when a stored
// class is unusable.
PResult FixupLoadedClasses(PInstanceList* instanceList);
// After the classes: every stored member joins its stored class, in list
// order. 6, with no member added, when one is unusable.
PResult FixupLoadedMembers(PInstanceList* instanceList);
// After the members are in: a class built for the load under the same name
// hands its lists and default values to the stored class and goes; then the
// stored class is registered. 6, with nothing changed for that class, when
// their sizes differ.
PResult AdoptLoadedClasses(PInstanceList* instanceList);
// Hands the first two to the records of the two classes (once, from any thread).
void InstallDynamicLoadHooks();

}  // namespace Zodiv
