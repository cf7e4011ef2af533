#pragma once
// The platform's half of loading and start-up: after a cluster's objects are
// fixed up, its Direct3D 11 tail (index, vertex and texture data) and its
// samplers, pass states and programs reach the device.
#include "Serialization/ZodivSerializationBinary.h"

namespace Zodiv {

// Start-up: completes the Direct3D 11 classes' registration and installs the
// step below in the cluster loader. Shut-down takes the step out again.
PResult RegisterD3D11Platform();
void UnregisterD3D11Platform();

// Reads the tail from where the loader stopped. 9 on a short read, 6 for a
// texture whose data cannot be what the header promises, 7 for a texture of
// the "UNKNOWN" format, else the first creation failure; what was created so
// far stays with its objects.
PResult CreateClusterD3D11Resources(PSerialization::PBinary::PD3D11LoadContext& context,
                                    PSerialization::PStreamReader& stream, PCluster& cluster);

}  // namespace Zodiv
