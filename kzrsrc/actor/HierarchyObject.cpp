#include "HierarchyObject.h"

// No action object is pooled yet: bullets and action effects join the
// hierarchy with their pools, and these steps then walk them.
void UpdateHierarchyObjects(float) {}

void PostUpdateHierarchyObjects() {}
