// Fuzz target of the particle-effect kit's readers: the effect description,
// and an instance made from whatever it accepts, with the same bytes offered
// for every reference (as a mesh and as a child effect) and its geometry
// built; and the texture and mesh files.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "effectkit/EffectKit.h"

namespace {

bool Hook(platform::effectkit::MemoryHookRequest& request) {
    if (request.operation == 0) {
        request.result = new (std::nothrow) uint8_t[request.size];
        return request.result != nullptr;
    }
    if (request.operation == 1) delete[] static_cast<uint8_t*>(request.block);
    return request.operation == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform::effectkit;
    std::string error;
    EffectDescription effect;
    ReadEffectDescription(data, size, effect, error);
    TextureFile texture;
    ReadTextureFile(data, size, texture, error);
    MeshFile mesh;
    ReadMeshFile(data, size, mesh, error);
    SetMemoryHook(Hook);
    InstanceRecord instance;
    if (MakeInstance(instance, data, size)) {
        while (NextPendingReference(instance) != 0) {
            for (int32_t i = 0; i < instance.references.count; ++i) {
                instance.references.records[i].data = data;
                instance.references.records[i].size = uint32_t(size);
            }
        }
        BindReferences(instance);
        UpdateInstance(instance, {30.0f, 1.0f, nullptr});
        const uint32_t capacity = instance.vertexBuffer != nullptr ? instance.vertexBuffer->size : 0;
        std::vector<uint8_t> vertices(size_t(capacity) * 16);
        const CameraRecord camera = {{0, 0, 0, 0}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}}};
        BuildGeometry(instance, vertices.data(), capacity, camera, nullptr, nullptr);
        LiveParticleCount(instance);
        IsFinished(instance);
        DestroyInstance(instance);
    }
    return 0;
}
