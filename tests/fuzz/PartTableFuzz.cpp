// Fuzz target of the part-display table reader: any bytes are checked, and a
// table that passes is walked by every request on a mesh of four segments.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "PartDisplay.h"
#include "Rendering/ZodivRenderingMeshInstance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // A copy of exactly the input's size, so reads past it are caught.
    std::vector<uint8_t> table(data, data + size);
    Zodiv::PGeometry::PMesh mesh;
    Zodiv::PGeometry::PMaterialSet materials;
    if (mesh.m_meshSegments.resize(4) != Zodiv::PE_NOERR || materials.m_materials.resize(4) != Zodiv::PE_NOERR) return 0;
    for (uint32_t i = 0; i < 4; ++i) mesh.m_meshSegments[i].m_materialIndex = i;
    Zodiv::PRendering::PMeshInstance instance(&mesh);
    instance.m_materialSet = &materials;
    for (int32_t meshId = 0; meshId < 3; ++meshId) {
        vor::zodiv::PartDisplay display;
        display.Init(&instance, meshId, table.data(), uint32_t(table.size()));
        for (const char* name : {"all", "head", "arms", "ornament", "hair", "a"}) {
            display.Hide(name, int32_t(std::strlen(name)));
            (void)display.HasGroup(name, int32_t(std::strlen(name)));
        }
        for (int32_t p = -1; p <= display.GetPartCount(); ++p) {
            display.ShowPart(p);
            (void)display.IsPartShown(p);
        }
        display.Apply();
        display.Show("all", 3);
        display.Apply();
    }
    instance.m_materialSet = nullptr;
    return 0;
}
