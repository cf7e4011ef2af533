#pragma once
// The game's side of the particle-effect kit: one manager that owns the kit's
// device, the five effect packages and the running effect instances, and
// gives the game integer ids to start, move, stop, kill and ask about
// effects. Every operation but the render callback runs on the main thread;
// the instance list is shared with the callback under the manager's lock,
// taken after the render-context lock where both are held.
#include <cstdint>
#include <mutex>

#include "Task.h"
#include "effectkit/EffectKit.h"

class CCatAsset;
class CCatAssetManager;

namespace Zodiv {
class PCluster;
namespace PRendering {
class PTexture2D;
struct PRenderCallbackArguments;
}  // namespace PRendering
}  // namespace Zodiv

namespace vor::zodiv {
class TLoadCatAsset;
}

// The kit device's allocator: blocks from the C heap, kinds 3 and 5 twice
// the (aligned) size.
class SampleGraphicsAllocator : public platform::effectkit::gxd::MemoryAllocatorInterface {
public:
    void* Allocate(const platform::effectkit::gxd::AllocateRequest& request) override;
    void Free(const platform::effectkit::gxd::FreeRequest& request) override;
};

// One started effect.
struct CBisInstance {
    CBisInstance* m_prev = nullptr;
    CBisInstance* m_next = nullptr;
    platform::effectkit::InstanceRecord m_kit;
    float m_matrix[16] = {};
    float m_colour[4] = {};
    int32_t m_state = 0;  // 1 live; -1 killed or finished; -2 or lower: release at the next update
    int32_t m_screen = 0;
    int32_t m_id = 0;
};

class CBisManager {
public:
    // The package slots, by LoadPackage kind.
    enum Package : int32_t { RESIDENT = 0, DISPOSABLE = 1, KISEKI = 2, YAJIRUSHI = 3, SHADER = 4, PACKAGE_COUNT = 5 };

    // Makes the manager (nothing when it exists or cannot be had); near 0.1, far 10,000,000.
    static void Create();
    static void Destroy();
    static CBisManager* GetInstance();

    // A loader of the kind's package into its slot, with failure code -1;
    // null for another kind. The caller adds it as a child.
    static vor::zodiv::TLoadCatAsset* LoadPackage(int32_t kind, vor::TaskEventCode successCode);
    // Finishes a loaded slot's clusters; run when its loader reports success.
    static void FinishPackage(int32_t slot);
    static Zodiv::PCluster* FindTextureCluster(int32_t slot, const char* name);
    static Zodiv::PCluster* FindModelCluster(int32_t slot, const char* name);

    // Ids: 0 means not started.
    static int64_t Play(const char* name, const float* matrix);
    static int64_t PlayColor(const char* name, const float* matrix, const float* colour);
    static int64_t PlayDirect(const char* name, const float* matrix, const float* colour, int32_t screen);
    static int64_t PlayDirect(const char* name, const float* matrix, int32_t screen);
    static void Kill(int64_t id);
    static void KillAll();
    static void Stop(int64_t id);
    static bool IsEnd(int64_t id);
    static void SetMatrix(int64_t id, const float* matrix);
    static void SetTimeStep(float worldStep, float screenStep);
    // Advances the live instances and releases those whose removal is due;
    // nothing for a world step of exactly 0.
    static void Update(float worldStep);
    // Visits the instances in start order: live ones are drawn, the others
    // move one step closer to release.
    static void Draw(void* camera);
    // The render thread's per-frame work: update and draw, keeping the
    // renderer's blend preset. The camera comes as user data.
    static void RenderCallback(Zodiv::PRendering::PRenderCallbackArguments* arguments);
    static bool MemoryHook(platform::effectkit::MemoryHookRequest& request);

    // The device bridge: the packages' data for an instance's references,
    // its device objects (programs and textures shared by id and name hash,
    // buffers its own), and its draw commands as device calls. Device work
    // runs under the render-context lock.
    void ResolveReferences(platform::effectkit::ReferenceList& list);
    bool CreateResources(platform::effectkit::ResourceList& list);
    platform::effectkit::gxd::Program* CreateShaderProgram(int32_t vertexShader, int32_t pixelShader, uint32_t id);
    // View, projection and inverse projection come transposed, as the
    // programs read them.
    void DrawInstance(CBisInstance& instance, const float* colour, const float* view, const float* projection,
                      const float* inverseProjection, const float* cameraPosition);

    CCatAssetManager& GetPackages() { return *m_packages; }
    // The package of that slot to read from; null when finishing refused it
    // (the package is left out) or there is none.
    CCatAsset* UsablePackage(int32_t slot);
    int32_t GetInstanceCount() const { return m_count; }
    const CBisInstance* FindInstance(int64_t id) const;
    float GetNear() const { return m_near; }
    float GetFar() const { return m_far; }
    float GetWorldStep() const { return m_worldStep; }
    float GetScreenStep() const { return m_screenStep; }
    const platform::effectkit::gxd::GraphicsDevice* GetDevice() const { return m_device; }

    ~CBisManager();
    CBisManager(const CBisManager&) = delete;
    CBisManager& operator=(const CBisManager&) = delete;

private:
    CBisManager();
    CBisInstance* Find(int64_t id);
    void Unlink(CBisInstance* instance);
    void ReleaseInstance(CBisInstance* instance);
    void DrawLocked(void* camera);

    float m_far = 0.0f;
    float m_near = 0.0f;
    CBisInstance m_sentinel;
    int32_t m_count = 0;
    platform::effectkit::gxd::GraphicsDevice* m_device = nullptr;
    SampleGraphicsAllocator m_allocator;
    float m_worldStep = 0.0f;
    float m_screenStep = 0.0f;
    CCatAssetManager* m_packages = nullptr;  // owned
    uint32_t m_idCounter = 0;
    std::mutex m_lock;  // the instance list, the steps and the kit instances
};

// The forty textures the trails, the whip and the blood draw with, from the
// trail package; entries whose cluster is missing stay null.
constexpr int32_t EFFECT_TEXTURE_COUNT = 40;
void SetupEffectTextures();
// Null until the table is set up, and for an index outside it.
Zodiv::PRendering::PTexture2D* GetEffectTexture(int32_t index);
void ClearEffectTextures();
// The texture cluster name of a table entry; null outside the table.
const char* GetEffectTextureName(int32_t index);
