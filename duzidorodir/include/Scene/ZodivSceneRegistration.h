#pragma once
// The scene module's part of engine start-up.

namespace Zodiv {

// Completes the reflection registration of the scene classes (world-matrix
// objects, nodes, components, entities and cameras), parents first. Classes
// already registered are left as they are.
void RegisterSceneClasses();

}  // namespace Zodiv
