#pragma once
// The action-object hierarchy's per-frame steps: bullets and the action
// effects they carry are hierarchy objects, updated once a frame by the
// game's late task before the hit pass, and post-stepped after it.

// Updates every live action object with the frame time in seconds.
void UpdateHierarchyObjects(float dt);
// Clears the roots' per-frame links and visits their children.
void PostUpdateHierarchyObjects();
