/*
 * Keeps the running effects in one ring list, from the play call until their resources are
 * released. Create makes the single manager, LoadPackage and FinishPackage deal with the packages,
 * and PlayDirect turns an effect's data into an instance and returns an id by which callers move,
 * stop or kill it. Each render callback updates the instances and then draws them; a killed or
 * finished one is only marked, counted down by a draw and freed by a later update. Where both
 * locks are held, the render-context lock is taken before m_lock. A separate table offers textures
 * of one package by index.
 */
#include "BisManager.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "AssetObject.h"
#include "CCatAssetManager.h"
#include "CPostProcessCtrl.h"
#include "FnameTable.h"
#include "NameHash.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderBinding.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingRenderCommand.h"
#include "TLoadCatAsset.h"
#include "OptionSettings.h"

using namespace platform::effectkit;

namespace {

CBisManager* g_manager = nullptr;

constexpr int32_t CLUSTER_TYPE_MODEL = 1;
constexpr int32_t CLUSTER_TYPE_TEXTURE = 3;
constexpr int32_t RAW_TYPE_EFFECT = 9;
constexpr size_t NAME_BUFFER = 32;

// The file-name table entry of each package slot; a null type matches any.
struct PackagePath {
    const char* m_group;
    const char* m_name;
    const char* m_type;
};
// LoadPackage indexes this table by slot number, so the rows must stay in the order of the slots.
constexpr PackagePath kPackagePaths[CBisManager::PACKAGE_COUNT] = {
    {"SYSTEM", "Bishamon", "resident"}, {"SYSTEM", "Bishamon", "disposable"}, {"SYSTEM", "Kiseki", nullptr},
    {"SYSTEM", "yajirushi", nullptr},   {"SYSTEM", "Bishamon", "shader"},
};

// GetEffectTexture and GetEffectTextureName pick by position, so a name put in between would shift
// the index of those after it.
constexpr const char* kEffectTextureNames[EFFECT_TEXTURE_COUNT] = {
    "kiseki_pl0_00",     "kiseki_pl1_00",     "kiseki_pl2_00",  "kiseki_pl3_00",   "kiseki_pl0_00_ber",
    "kiseki_pl0_00_nml", "effect00_nml",      "effect11",       "whip00",          "whip01",
    "whip02",            "blood_00",          "blood_00_white", "blood_03",        "blood_03_white",
    "blood_04",          "blood_04_nml",      "blood_04_white", "blood_05",        "blood_05_white",
    "blood_06",          "blood_06_white",    "blood_07",       "blood_07_nml",    "blood_07_white",
    "blood_08",          "blood_08_white",    "effect02",       "effect00",        "effect14",
    "effect14a",         "effect14b",         "effect19",       "heka_kiseki",     "heka_kiseki_nml",
    "vampskill00",       "whip03",            "blood_01",       "blood_01_nml",    "blood_01_white",
};

Zodiv::PRendering::PTexture2D* g_effectTextures[EFFECT_TEXTURE_COUNT] = {};
bool g_effectTexturesReady = false;

NameHash HashOrAny(const char* text) { return text == nullptr ? 0 : vor::CalcNameHash(text); }

}  // namespace

// Rounds the size up to the alignment with a mask, which needs a power of two: 100 bytes at 16
// become 112. An alignment of 0 is taken as 1, which leaves the size unchanged. Kinds above 7 get
// null.
void* SampleGraphicsAllocator::Allocate(const gxd::AllocateRequest& request) {
    if (request.kind > 7) return nullptr;
    const uint32_t alignment = request.alignment == 0 ? 1 : request.alignment;
    const size_t rounded = (size_t(request.size) + alignment - 1) & ~size_t(alignment - 1);
    // Kinds 3 and 5 get double room, so the 112 of the example become 224. A size of 0 still asks
    // for one byte, because malloc(0) may return null and would then look like a failure.
    const size_t size = request.kind == 3 || request.kind == 5 ? 2 * rounded : rounded;
    // The heap's blocks are aligned for every type the device places in them.
    return std::malloc(size == 0 ? 1 : size);
}

void SampleGraphicsAllocator::Free(const gxd::FreeRequest& request) { std::free(request.block); }

// The effect kit's memory goes through here: operation 0 allocates, 1 frees, and others are
// refused. Both sides use the array forms on uint8_t and have to stay a pair. A shortage comes
// back as false and not as an exception.
bool CBisManager::MemoryHook(MemoryHookRequest& request) {
    switch (request.operation) {
    case 0:
        request.result = new (std::nothrow) uint8_t[request.size];
        return request.result != nullptr;
    case 1:
        delete[] static_cast<uint8_t*>(request.block);
        return true;
    default:
        return false;
    }
}

CBisManager::CBisManager() {
    // An empty ring is the sentinel linked to itself. Every instance then has two neighbours, and
    // linking and unlinking need no null checks.
    m_sentinel.m_prev = m_sentinel.m_next = &m_sentinel;
    m_packages = new CCatAssetManager();
    if (m_packages != nullptr) m_packages->Resize(PACKAGE_COUNT);
    // The hook is set before g_manager is, so PlayDirect cannot make an instance without it.
    SetMemoryHook(&CBisManager::MemoryHook);
    m_device = gxd::CreateDevice(m_allocator);
    gxd::DeviceSettings settings;
    {
        // The lock covers only the reading of the engine's device, context and surfaces; it is let
        // go before the kit's device is initialised with them.
        Zodiv::PRenderContextLock lock;
        Zodiv::PRendering::PRenderInterface& renderInterface = Zodiv::PRendering::PRenderInterface::GetInstance();
        settings.device = renderInterface.getDevice();
        settings.context = renderInterface.getContext();
        settings.swapChain = renderInterface.getSwapChain();
        settings.value = 1;
        settings.firstSurface = GetEffectKitSurfaceFirst();
        settings.secondSurface = GetEffectKitSurfaceSecond();
    }
    gxd::InitializeDevice(m_device, settings);
}

// Instances go first, because their release needs the device; the packages go last, because the
// kit's records hold data pointers got from them. The next pointer is read before the instance is
// deleted.
CBisManager::~CBisManager() {
    Zodiv::PRenderContextLock lock;
    std::lock_guard<std::mutex> guard(m_lock);
    for (CBisInstance* instance = m_sentinel.m_next; instance != &m_sentinel;) {
        CBisInstance* next = instance->m_next;
        ReleaseInstance(instance);
        delete instance;
        instance = next;
    }
    m_sentinel.m_prev = m_sentinel.m_next = &m_sentinel;
    m_count = 0;
    gxd::DestroyDevice(m_device);
    m_device = nullptr;
    delete m_packages;
    m_packages = nullptr;
}

void CBisManager::Create() {
    if (g_manager != nullptr) return;
    CBisManager* manager = new (std::nothrow) CBisManager();
    if (manager == nullptr) return;
    manager->m_near = 0.1f;
    manager->m_far = 10000000.0f;
    // The pointer is published after both planes are set, so other methods do not find a manager
    // without them.
    g_manager = manager;
}

void CBisManager::Destroy() {
    delete g_manager;
    g_manager = nullptr;
}

CBisManager* CBisManager::GetInstance() { return g_manager; }

// Returns a new load task aimed at the slot's package, or null when there is no manager or the
// slot is out of range. The success code is handed to the task.
vor::zodiv::TLoadCatAsset* CBisManager::LoadPackage(int32_t kind, vor::TaskEventCode successCode) {
    if (g_manager == nullptr || kind < 0 || kind >= PACKAGE_COUNT || g_manager->m_packages == nullptr) return nullptr;
    const PackagePath& entry = kPackagePaths[kind];
    const char* path = FnameTable::GetPath(HashOrAny(entry.m_group), HashOrAny(entry.m_name), HashOrAny(entry.m_type), 0);
    return new vor::zodiv::TLoadCatAsset(path, g_manager->m_packages->GetAsset(kind), successCode, -1, 0);
}

// Turns a refused package into null, so that lookups treat it like one that is not there.
CCatAsset* CBisManager::UsablePackage(int32_t slot) {
    CCatAsset* package = m_packages != nullptr ? m_packages->GetAsset(slot) : nullptr;
    return CCatAssetManager::GetRefusal(package) == Zodiv::PE_NOERR ? package : nullptr;
}

void CBisManager::FinishPackage(int32_t slot) {
    if (g_manager == nullptr || g_manager->m_packages == nullptr) return;
    CCatAssetManager::FinishAsset(g_manager->m_packages->GetAsset(slot));
}

Zodiv::PCluster* CBisManager::FindTextureCluster(int32_t slot, const char* name) {
    return g_manager == nullptr ? nullptr : FindAssetObject(g_manager->m_packages, slot, name, 0, CLUSTER_TYPE_TEXTURE);
}

Zodiv::PCluster* CBisManager::FindModelCluster(int32_t slot, const char* name) {
    return g_manager == nullptr ? nullptr : FindAssetObject(g_manager->m_packages, slot, name, 0, CLUSTER_TYPE_MODEL);
}

int64_t CBisManager::Play(const char* name, const float* matrix) {
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    return PlayColor(name, matrix, kWhite);
}

// Applies the naming rules before PlayDirect: an ending of "red" is exchanged according to the
// blood colour option, and a start of "2d_" makes it a screen effect. With option 1, "hit_red"
// plays "hit_white". PlayDirect itself takes the name as given. Names may have up to 31
// characters, and the result is 0 when nothing was started.
int64_t CBisManager::PlayColor(const char* name, const float* matrix, const float* colour) {
    if (g_manager == nullptr || name == nullptr) return 0;
    char buffer[NAME_BUFFER];
    const size_t length = std::strlen(name);
    if (length >= NAME_BUFFER) return 0;  // no effect has a longer name
    std::memcpy(buffer, name, length + 1);
    if (length >= 3 && std::strcmp(buffer + length - 3, "red") == 0) {
        const int32_t blood = GetOptionBloodColor();
        const char* replacement = blood == 1 ? "white" : blood == 2 ? "black" : nullptr;
        if (replacement != nullptr) {
            // The new ending is two letters longer: a name of 29 letters grows to 31 and still
            // fits with its end mark, one of 30 would need 32 and is refused.
            if (length - 3 + std::strlen(replacement) >= NAME_BUFFER) return 0;
            std::strcpy(buffer + length - 3, replacement);
        }
    }
    const int32_t screen = std::strncmp(buffer, "2d_", 3) == 0 ? 1 : 0;
    return PlayDirect(buffer, matrix, colour, screen);
}

int64_t CBisManager::PlayDirect(const char* name, const float* matrix, int32_t screen) {
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    return PlayDirect(name, matrix, kWhite, screen);
}

// Builds the instance completely before it joins the list, so Update and Draw do not meet a
// half-made one and m_lock is held only for the linking. A result of 0 means nothing was started.
int64_t CBisManager::PlayDirect(const char* name, const float* matrix, const float* colour, int32_t screen) {
    if (g_manager == nullptr || name == nullptr || g_manager->m_packages == nullptr) return 0;
    CCatAsset* resident = g_manager->UsablePackage(RESIDENT);
    uint32_t size = 0;
    const uint8_t* data =
        CCatAssetManager::FindData(resident, name, 0, CCatAssetManager::GetFirstIndex(resident, RAW_TYPE_EFFECT),
                                   CCatAssetManager::GetCount(resident, RAW_TYPE_EFFECT), &size);
    if (data == nullptr) return 0;

    auto* instance = new (std::nothrow) CBisInstance();
    if (instance == nullptr) return 0;
    // Effect data the kit cannot read starts nothing.
    if (!MakeInstance(instance->m_kit, data, size)) {
        delete instance;
        return 0;
    }
    CBisManager& manager = *g_manager;
    // The kit offers each reference once, so this ends; the bound is for
    // a kit that would not.
    for (int32_t round = 0; round < 8 && NextPendingReference(instance->m_kit) != 0; ++round) {
        manager.ResolveReferences(instance->m_kit.references);
    }
    BindReferences(instance->m_kit);
    {
        // The scope ends before m_lock is taken below, so this thread does not hold both.
        Zodiv::PRenderContextLock lock;
        manager.CreateResources(instance->m_kit.resources);
    }
    // A null matrix or colour leaves the value the instance was constructed with.
    if (matrix != nullptr) std::memcpy(instance->m_matrix, matrix, sizeof(instance->m_matrix));
    if (colour != nullptr) std::memcpy(instance->m_colour, colour, sizeof(instance->m_colour));
    // A positive state means live: it is updated and drawn.
    instance->m_state = 1;
    instance->m_screen = screen;
    std::lock_guard<std::mutex> guard(manager.m_lock);
    // When the counter wraps round to 0 it steps on to 1, because 0 is the answer for failure and
    // IsEnd counts it as ended.
    if (++manager.m_idCounter == 0) ++manager.m_idCounter;
    instance->m_id = int32_t(manager.m_idCounter);

    CBisInstance& sentinel = manager.m_sentinel;
    // The new instance goes in just before the sentinel, at the tail, so effects are drawn in the
    // order they were started. In an empty ring the sentinel is its own predecessor and the same
    // four steps hold.
    instance->m_prev = sentinel.m_prev;
    instance->m_next = &sentinel;
    sentinel.m_prev->m_next = instance;
    sentinel.m_prev = instance;
    ++manager.m_count;
    return int64_t(instance->m_id);
}

// Takes no lock itself. Kill, Stop, IsEnd and SetMatrix hold m_lock around both the search and the
// use of the result, since Update may delete an instance.
CBisInstance* CBisManager::Find(int64_t id) {
    // Ids are compared by their low 32 bits. A counter of 0x80000000 is stored as a negative
    // number and returned sign-extended; cutting it here gives back the stored value.
    const auto low = int32_t(uint32_t(uint64_t(id)));
    for (CBisInstance* instance = m_sentinel.m_next; instance != &m_sentinel; instance = instance->m_next) {
        if (instance->m_id == low) return instance;
    }
    return nullptr;
}

const CBisInstance* CBisManager::FindInstance(int64_t id) const { return const_cast<CBisManager*>(this)->Find(id); }

void CBisManager::Kill(int64_t id) {
    if (g_manager == nullptr) return;
    std::lock_guard<std::mutex> guard(g_manager->m_lock);
    // Only marks the instance: releasing it needs the render-context lock, which is not held here.
    // The marked instance is no longer updated or drawn.
    if (CBisInstance* instance = g_manager->Find(id)) instance->m_state = -1;
}

void CBisManager::KillAll() {
    if (g_manager == nullptr) return;
    std::lock_guard<std::mutex> guard(g_manager->m_lock);
    for (CBisInstance* i = g_manager->m_sentinel.m_next; i != &g_manager->m_sentinel; i = i->m_next) i->m_state = -1;
}

void CBisManager::Stop(int64_t id) {
    if (g_manager == nullptr) return;
    std::lock_guard<std::mutex> guard(g_manager->m_lock);
    // The state stays positive, so the instance goes on being updated and drawn until the kit
    // reports it finished.
    if (CBisInstance* instance = g_manager->Find(id)) StopEmission(instance->m_kit);
}

// An id that is 0 or no longer in the list counts as ended. A killed instance is still in the list
// until Update frees it, and until then the kit's own answer counts.
bool CBisManager::IsEnd(int64_t id) {
    if (id == 0 || g_manager == nullptr) return true;
    std::lock_guard<std::mutex> guard(g_manager->m_lock);
    const CBisInstance* instance = g_manager->Find(id);
    return instance == nullptr || IsFinished(instance->m_kit);
}

void CBisManager::SetMatrix(int64_t id, const float* matrix) {
    if (g_manager == nullptr || matrix == nullptr) return;
    std::lock_guard<std::mutex> guard(g_manager->m_lock);
    if (CBisInstance* instance = g_manager->Find(id)) std::memcpy(instance->m_matrix, matrix, sizeof(instance->m_matrix));
}

// Only stores the steps. RenderCallback reads the world step and passes it to Update, which reads
// the screen step itself.
void CBisManager::SetTimeStep(float worldStep, float screenStep) {
    if (g_manager == nullptr) return;
    std::lock_guard<std::mutex> guard(g_manager->m_lock);
    g_manager->m_worldStep = worldStep;
    g_manager->m_screenStep = screenStep;
}

// Releases the vertex and index buffers, which belong to this instance alone, and leaves programs
// and textures, which are shared through the device. The buffers must go before DestroyInstance,
// as their records are reached through the kit instance.
void CBisManager::ReleaseInstance(CBisInstance* instance) {
    const ResourceList& resources = instance->m_kit.resources;
    for (int32_t i = 0; i < resources.count; ++i) {
        ResourceRecord& record = resources.records[i];
        if (record.kind == RESOURCE_VERTEX_BUFFER) gxd::ReleaseVertexBuffer(m_device, record.vertexBuffer);
        if (record.kind == RESOURCE_INDEX_BUFFER) gxd::ReleaseIndexBuffer(m_device, record.indexBuffer);
        record.vertexBuffer = nullptr;
        record.indexBuffer = nullptr;
    }
    DestroyInstance(instance->m_kit);
}

void CBisManager::Unlink(CBisInstance* instance) {
    instance->m_prev->m_next = instance->m_next;
    instance->m_next->m_prev = instance->m_prev;
    --m_count;
}

// A world step of 0 halts everything, including screen effects and the freeing of dead instances.
void CBisManager::Update(float worldStep) {
    if (g_manager == nullptr || worldStep == 0.0f) return;
    CBisManager& manager = *g_manager;
    // Releases use the device: the render-context lock comes first.
    Zodiv::PRenderContextLock lock;
    std::lock_guard<std::mutex> guard(manager.m_lock);
    for (CBisInstance* instance = manager.m_sentinel.m_next; instance != &manager.m_sentinel;) {
        CBisInstance* next = instance->m_next;
        if (instance->m_state > 0) {
            const float step = instance->m_screen != 0 ? manager.m_screenStep : worldStep;
            // A step of 1/60 reaches the kit as 1.0.
            UpdateInstance(instance->m_kit, {step * 60.0f, 1.0f, instance->m_matrix});
            if (IsFinished(instance->m_kit)) instance->m_state = -1;
        }
        // Usually met at exactly -2. While updates are halted the draws go on counting, so the
        // state can be lower by the time this runs.
        if (instance->m_state <= -2) {
            manager.ReleaseInstance(instance);
            manager.Unlink(instance);
            delete instance;
        }
        instance = next;
    }
}

void CBisManager::RenderCallback(Zodiv::PRendering::PRenderCallbackArguments* arguments) {
    if (g_manager == nullptr) return;
    Zodiv::PRendering::PRenderInterface& renderInterface = Zodiv::PRendering::PRenderInterface::GetInstance();
    // The kit's drawing changes the blend state, so the engine's preset is remembered here and put
    // back after the draw.
    const uint32_t blend = renderInterface.getBlendPreset();
    float worldStep;
    {
        std::lock_guard<std::mutex> guard(g_manager->m_lock);
        // Copied out under a lock of its own, because Update locks the same std::mutex again, and
        // a thread that still held it would block itself.
        worldStep = g_manager->m_worldStep;
    }
    Update(worldStep);
    Draw(arguments != nullptr ? arguments->m_userData : nullptr);
    Zodiv::PRenderContextLock lock;
    renderInterface.setBlendPreset(blend);
    // The kit set its own shaders, constant buffers, textures and samplers
    // behind the engine's binding caches: the engine's next draw sends its own again.
    Zodiv::PRendering::ResetShaderBindingCaches();
}

// Fills the table from its package, so that package has to be ready beforehand. The ready flag is
// set last, even when some textures were not found.
void SetupEffectTextures() {
    CBisManager* manager = CBisManager::GetInstance();
    CCatAsset* slot = manager != nullptr ? manager->UsablePackage(CBisManager::KISEKI) : nullptr;
    for (int32_t i = 0; i < EFFECT_TEXTURE_COUNT; ++i) {
        Zodiv::PCluster* cluster = CBisManager::FindTextureCluster(CBisManager::KISEKI, kEffectTextureNames[i]);
        g_effectTextures[i] =
            static_cast<Zodiv::PRendering::PTexture2D*>(CCatAssetManager::GetTexture(slot, cluster, 0));
    }
    g_effectTexturesReady = true;
}

Zodiv::PRendering::PTexture2D* GetEffectTexture(int32_t index) {
    if (!g_effectTexturesReady || index < 0 || index >= EFFECT_TEXTURE_COUNT) return nullptr;
    return g_effectTextures[index];
}

// The pointers stay in the table but are no longer handed out until the next setup replaces them.
void ClearEffectTextures() { g_effectTexturesReady = false; }

const char* GetEffectTextureName(int32_t index) {
    return index >= 0 && index < EFFECT_TEXTURE_COUNT ? kEffectTextureNames[index] : nullptr;
}
