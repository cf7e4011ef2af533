#pragma once
// The scene module's part of engine start-up.

namespace Zodiv {

// Completes the reflection registration of the scene node, once. The world,
// world-matrix, entity, component and camera classes are core classes: the
// engine registers them with the others before any module starts.
void RegisterSceneClasses();
// The checks of loaded node hierarchies and component lists; part of the above.
void RegisterSceneLoadChecks();

}  // namespace Zodiv
