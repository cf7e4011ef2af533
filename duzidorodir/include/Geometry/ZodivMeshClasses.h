#pragma once
// Member registration of the mesh classes, once: material sets, skin bones,
// segments, joint bounds and meshes, each after what it refers to.
namespace Zodiv::PGeometry {

void RegisterMeshClasses();

}  // namespace Zodiv::PGeometry
