#pragma once
// What the cluster fuzz targets do with a cluster that loaded and finished:
// they reach its objects the way the game does, so that a link the loader
// let through into a loop, or into an object of the wrong kind, shows as a
// hang or a sanitizer report here rather than in a level.
namespace Zodiv {
class PCluster;
}

namespace fuzzsupport {

// World matrices of every node, lookups of children by name and of
// components by class, the world-matrix indexes and the gather pass of
// every node's subtree.
void WalkCluster(Zodiv::PCluster& cluster);

}  // namespace fuzzsupport
