#pragma once
// What the stored classes and members of a loaded cluster become: the
// post-load operations of the records of classes built at load time.
#include "ZodivResult.h"

namespace Zodiv {

class PClassDescriptor;
class PClassMember;
class PCluster;
class PInstanceList;

// Every stored class of the list is built anew on its stored super class and
// name, in the cluster's namespace. 6, with nothing changed, when a stored
// class is unusable.
PResult FixupLoadedClasses(PInstanceList* instanceList);
// After the classes: every stored member joins its stored class, in list
// order. 6, with no member added, when one is unusable.
PResult FixupLoadedMembers(PInstanceList* instanceList);
// After the members are in: a class built for the load under the same name
// hands its lists, default values and the classes built on it or holding it
// to the stored class and goes; then the stored class is registered. 6, with
// nothing changed, when a stored class is not laid out as its namesake.
PResult AdoptLoadedClasses(PInstanceList* instanceList);
// Every class of the cluster built on the class that goes, or holding it, and
// every stored member typed by it, takes its successor, a class of the same
// layout.
void HandOverClass(PCluster* cluster, const PClassDescriptor* old, PClassDescriptor* successor);
// A member record read from a file (any kind of PClassMember) is linked
// nowhere and owns no name, whatever links, name and flags it was stored
// with: the loader resets every such object before any can be destroyed.
void ResetLoadedMember(PClassMember* member);
void ResetLoadedMembers(PInstanceList* instanceList);
// Hands the first two to the records of the two classes (once, from any thread).
void InstallDynamicLoadHooks();

}  // namespace Zodiv
