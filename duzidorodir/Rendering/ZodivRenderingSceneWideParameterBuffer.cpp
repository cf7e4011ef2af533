// Scene-wide parameter blocks: one snapshot of the camera and frame inputs
// decides whether the current block still holds; otherwise the next block of
// the ring is rebuilt with its constant buffer.
#include "Rendering/ZodivRenderingSceneWideParameterBuffer.h"

#include <atomic>
#include <cstring>
#include <new>

#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/ZodivRenderingSceneWideSettings.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivClassDescriptor.h"
#include "ZodivMemory.h"
#include "ZodivThread.h"

namespace Zodiv::PRendering {

using Vectormath::Aos::Matrix4;

ZODIV_CONCRETE_CLASS(PSceneWideParameterBuffer, PParameterBufferBase) {}

// The inputs a block is computed from; equal bytes, equal block.
struct PSceneWideSnapshot {
    float m_projection[16];      // depth terms for the camera's near and far
    float m_viewProjection[16];  // projection x view
    float m_view[12];            // packed 4x3
    float m_world[12];           // packed 4x3; eye direction at 4-6, eye position at 8-10
    float m_nearFar[2];
    float m_viewport[2];  // the renderer's target width and height
    // The settings fill three floats here and only the first of m_time; the rest stay zero.
    float m_ambient[4];
    float m_time[4];
};
// 16 + 16 + 12 + 12 + 2 + 2 + 4 + 4 floats leave no padding, so comparing two snapshots with
// memcmp looks at values alone. A new field has to keep it that way.
static_assert(sizeof(PSceneWideSnapshot) == 272, "68 floats");

// All that the ring shares. Block i and constant buffer i belong together, and one set of
// definitions gives the layout of every block.
struct PSceneWideParameterBufferList {
    PShaderParameterDefinition m_definitions[PSceneWideParameterBuffer::DEFINITION_COUNT];
    // The distance from one block to the next, header and values included.
    uint16_t m_blockSize = 0;
    uint8_t* m_blocks = nullptr;
    uint32_t m_blockCount = 0;
    PConstantBuffer* m_constantBuffers = nullptr;
    // Held while a block is chosen and refilled, and while the device buffers are released.
    PMutex m_lock;
    uint32_t m_current = 0;
    // Slot m_current % 2 holds the inputs of the current block. The zeros at the start match no
    // usable projection, so the first Update moves on and fills block 1.
    PSceneWideSnapshot m_snapshots[2] = {};
};

namespace {

// One row of the table below; m_parameterType is also what WriteValue switches on.
struct PSceneWideDefinitionEntry {
    const char* m_name;
    uint8_t m_parameterType;
    // Gives the size of plain values only; a resource row is sized by its capture class instead.
    uint8_t m_dataType;
};

// The row order shapes the layout: packing places larger values first and, among equal sizes, the
// higher row first. Of the five matrices ViewProj therefore comes first and Proj last. WriteValue
// goes by type, so the rows need not follow the type numbers.
constexpr PSceneWideDefinitionEntry s_definitionTable[PSceneWideParameterBuffer::DEFINITION_COUNT] = {
    {"EyeDirWS", 0, 3},
    {"EyePosWS", 1, 3},
    {"Proj", 2, 49},
    {"View", 3, 49},
    {"ViewInv", 4, 49},
    {"ViewInvTranspose", 5, 49},
    {"ViewProj", 6, 49},
    {"NearFarPlane", 7, 1},
    {"NearTimesFarPlane", 8, 0},
    {"FarMinusNearPlane", 9, 0},
    {"FarMinusNearInv", 10, 0},
    {"AspectRatio", 11, 0},
    {"ViewportWidthHeight", 12, 1},
    {"ViewportWidthHeightInv", 13, 1},
    {"ScreenWidthHeight", 14, 1},
    {"ScreenWidthHeightInv", 15, 1},
    {"GlobalAmbientColor", 16, 2},
    {"Time", 17, 0},
    {"DitherNoiseTexture", 18, 52},
    {"RWDeferredLightBuffer", 20, 52},
    {"RWCapturedTriangleBuffer", 21, 52},
    {"SceneWideParameterConstantBuffer", 19, 52},
};

// Null before Initialize and after ReleaseAll; the accessors then return null or 0.
PSceneWideParameterBufferList* g_list = nullptr;

// Blocks lie m_blockSize apart, not sizeof apart, because the values follow the object.
PSceneWideParameterBuffer* BlockAt(PSceneWideParameterBufferList& list, uint32_t index) {
    return reinterpret_cast<PSceneWideParameterBuffer*>(list.m_blocks + size_t(index) * list.m_blockSize);
}

void BuildSnapshot(PSceneWideSnapshot* snapshot, const PCamera& camera, const PSceneWideSettings* settings,
                   const PRendererBase* renderer) {
    // Zeroing first gives the fields that nothing fills a fixed value. Without a renderer the
    // viewport stays 0 by 0, and without settings the ambient colour and time stay 0; leftover
    // stack bytes would make equal inputs compare as different.
    std::memset(snapshot, 0, sizeof(*snapshot));
    Matrix4 projection = camera.m_projectionMatrix;
    // The near and far planes go into a copy, so the camera keeps its own matrix. This comes
    // before the product below so that both matrices share the same depth terms.
    SetProjectionMatrixNearFar(&projection, camera.m_nearPlane, camera.m_farPlane);
    const Matrix4 viewProjection = projection * camera.m_viewMatrix.toMatrix4();
    std::memcpy(snapshot->m_projection, projection.m_elements, sizeof(snapshot->m_projection));
    std::memcpy(snapshot->m_viewProjection, viewProjection.m_elements, sizeof(snapshot->m_viewProjection));
    std::memcpy(snapshot->m_view, camera.m_viewMatrix.m_elements, sizeof(snapshot->m_view));
    const PWorldMatrix* placement = camera.m_localToWorldMatrix;
    // A camera that is not placed in the world counts as having an identity placement.
    const PMatrix4x3 world = placement ? placement->getMatrix() : PMatrix4x3::identity();
    std::memcpy(snapshot->m_world, world.m_elements, sizeof(snapshot->m_world));
    snapshot->m_nearFar[0] = camera.m_nearPlane;
    snapshot->m_nearFar[1] = camera.m_farPlane;
    if (renderer) {
        uint32_t width = 0, height = 0;
        renderer->getTargetRect(nullptr, nullptr, &width, &height);
        snapshot->m_viewport[0] = float(width);
        snapshot->m_viewport[1] = float(height);
    }
    if (settings) {
        std::memcpy(snapshot->m_ambient, settings->m_globalAmbientColor, 3 * sizeof(float));
        snapshot->m_time[0] = settings->m_time;
    }
}

// Everything a block and its constant buffer are written from.
struct PSceneWideValues {
    Matrix4 m_projection;
    Matrix4 m_view;
    Matrix4 m_viewInverse;
    Matrix4 m_viewProjection;
    float m_eyeDirection[4];
    float m_eyePosition[4];
    float m_near, m_far;
    float m_viewport[2];
    float m_screen[2];
};

// Expands the packed snapshot into full matrices and vectors, so that the block and the constant
// buffer are written from the same numbers.
void ComputeValues(PSceneWideValues* values, const PSceneWideSnapshot& snapshot) {
    std::memcpy(values->m_projection.m_elements, snapshot.m_projection, sizeof(snapshot.m_projection));
    std::memcpy(values->m_viewProjection.m_elements, snapshot.m_viewProjection, sizeof(snapshot.m_viewProjection));
    PMatrix4x3 view;
    std::memcpy(view.m_elements, snapshot.m_view, sizeof(snapshot.m_view));
    values->m_view = view.toMatrix4();
    // The view was widened from 4x3 and has no projective part, which is what affineInverse
    // requires.
    values->m_viewInverse = Vectormath::Aos::affineInverse(values->m_view);
    const float* world = snapshot.m_world;
    // With w at 0 a 4x4 transform only rotates and scales the direction; the position's w of 1
    // lets translation apply as well.
    const float direction[4] = {world[4], world[5], world[6], 0.0f};
    const float position[4] = {world[8], world[9], world[10], 1.0f};
    std::memcpy(values->m_eyeDirection, direction, sizeof(direction));
    std::memcpy(values->m_eyePosition, position, sizeof(position));
    values->m_near = snapshot.m_nearFar[0];
    values->m_far = snapshot.m_nearFar[1];
    values->m_viewport[0] = snapshot.m_viewport[0];
    values->m_viewport[1] = snapshot.m_viewport[1];
    uint32_t width = 0, height = 0;
    // The screen is the back buffer, whereas the viewport is the renderer's target: drawing to a
    // 960 by 540 target in front of a 1920 by 1080 back buffer gives two different sizes.
    PRenderInterface::GetInstance().getBackBufferSize(&width, &height, nullptr);
    values->m_screen[0] = float(width);
    values->m_screen[1] = float(height);
}

// The constant buffer takes its matrices transposed, while the block keeps them as they are.
void PutTransposed(float* out, const Matrix4& m) {
    const Matrix4 t = Vectormath::Aos::transpose(m);
    std::memcpy(out, t.m_elements, 16 * sizeof(float));
}

// The 81 floats of the constant buffer's next slot, which then becomes current.
void FillConstantBuffer(PConstantBuffer* buffer, const PSceneWideValues& v, const PSceneWideSnapshot& snapshot) {
    uint32_t slot = 0;
    void* data = nullptr;
    // Without a device there is nothing to fill; the block still holds its values.
    if (buffer->mapNext(&slot, &data) != PE_NOERR || data == nullptr) return;
    float* f = static_cast<float*>(data);
    // The offsets are a fixed contract with the shaders that read this buffer: four matrices in
    // floats 0 to 63, then rows of four. The last row starts at float 80 and holds only the time,
    // which makes 324 bytes.
    PutTransposed(f + 0, v.m_viewProjection);
    PutTransposed(f + 16, v.m_view);
    PutTransposed(f + 32, v.m_projection);
    PutTransposed(f + 48, v.m_viewInverse);
    f[64] = v.m_eyePosition[0];
    f[65] = v.m_eyePosition[1];
    f[66] = v.m_eyePosition[2];
    f[67] = v.m_near * v.m_far;
    f[68] = snapshot.m_ambient[0];
    f[69] = snapshot.m_ambient[1];
    f[70] = snapshot.m_ambient[2];
    f[71] = v.m_far - v.m_near;
    f[72] = v.m_near;
    f[73] = v.m_far;
    f[74] = v.m_viewport[0];
    f[75] = v.m_viewport[1];
    f[76] = 1.0f / v.m_screen[0];
    f[77] = 1.0f / v.m_screen[1];
    f[78] = v.m_screen[0];
    f[79] = v.m_screen[1];
    f[80] = snapshot.m_time[0];
    buffer->unmap(slot);
    buffer->m_mapped = 0;
    // The slot becomes current only after its data is complete and unmapped. A failed map leaves
    // the earlier slot current.
    buffer->m_currentBuffer = slot;
}

// A read-write buffer's record names the buffer only when it was made for unordered access.
PShaderParameterCaptureBufferRWStructuredBuffer WritableBufferRecord(PStructuredBuffer* buffer) {
    PShaderParameterCaptureBufferRWStructuredBuffer record;
    if (buffer && (buffer->m_desc.BindFlags & platform::d3d11::D3D11_BIND_UNORDERED_ACCESS) != 0) {
        record.m_rwStructuredBuffer = buffer;
    }
    return record;
}

static_assert(uint32_t(PSceneWideParameterBuffer::VALUES_OFFSET) == uint32_t(PBLOCK_HEADER_SCENE_WIDE), "values follow the block's header");

// Writes one definition's value into the block. Plain values set source and bytes and share the
// put at the end; resources build a record and return early, since WriteParameterValue refuses a
// resource's place and WriteParameterRecord refuses a plain one.
void WriteValue(PSceneWideParameterBuffer* block, const PShaderParameterDefinition& definition,
                const PSceneWideValues& v, const PSceneWideSnapshot& snapshot, const PSceneWideSettings* settings,
                PConstantBuffer* constantBuffer) {
    float pair[2] = {0.0f, 0.0f};
    float one = 0.0f;
    const void* source = &one;
    uint32_t bytes = sizeof(one);
    // Copies no more than the definition's own size, so a case may offer more: the time offers
    // four floats and its definition decides how many are kept.
    auto put = [&](const void* value, uint32_t size) {
        WriteParameterValue(block, PBLOCK_HEADER_SCENE_WIDE, &definition, value, size);
    };
    auto putRecord = [&](const auto& record) {
        WriteParameterRecord(block, PBLOCK_HEADER_SCENE_WIDE, &definition, &record, uint32_t(sizeof(record)));
    };
    switch (definition.m_parameterType) {
        case 0: source = v.m_eyeDirection; bytes = sizeof(v.m_eyeDirection); break;
        case 1: source = v.m_eyePosition; bytes = sizeof(v.m_eyePosition); break;
        case 2: source = v.m_projection.m_elements; bytes = 64; break;
        case 3: source = v.m_view.m_elements; bytes = 64; break;
        case 4: source = v.m_viewInverse.m_elements; bytes = 64; break;
        case 5: {
            // Written at once because the matrix ends with this case, and source would otherwise
            // point at it from outside its scope.
            const Matrix4 transposed = Vectormath::Aos::transpose(v.m_viewInverse);
            put(transposed.m_elements, 64);
            return;
        }
        case 6: source = v.m_viewProjection.m_elements; bytes = 64; break;
        case 7: pair[0] = v.m_near; pair[1] = v.m_far; source = pair; bytes = sizeof(pair); break;
        // Near 0.5 and far 100 give 50 here, 99.5 for the next case and about 0.01005 for its
        // inverse.
        case 8: one = v.m_near * v.m_far; break;
        case 9: one = v.m_far - v.m_near; break;
        case 10: one = 1.0f / (v.m_far - v.m_near); break;
        // This divides the x scale by the y scale, so an ordinary symmetric perspective for a 16
        // by 9 view gives 0.5625, height over width.
        case 11: one = v.m_projection.m_elements[0] / v.m_projection.m_elements[5]; break;
        case 12: source = v.m_viewport; bytes = sizeof(v.m_viewport); break;
        case 13: pair[0] = 1.0f / v.m_viewport[0]; pair[1] = 1.0f / v.m_viewport[1]; source = pair; bytes = sizeof(pair); break;
        case 14: source = v.m_screen; bytes = sizeof(v.m_screen); break;
        case 15: pair[0] = 1.0f / v.m_screen[0]; pair[1] = 1.0f / v.m_screen[1]; source = pair; bytes = sizeof(pair); break;
        case 16: source = snapshot.m_ambient; bytes = sizeof(snapshot.m_ambient); break;
        case 17: source = snapshot.m_time; bytes = sizeof(snapshot.m_time); break;
        case 18: {
            PShaderParameterCaptureBufferTexture2D record;
            if (settings) {
                record.m_samplerState = settings->m_ditherNoiseSampler;
                record.m_texture = settings->m_ditherNoiseTexture;
            }
            putRecord(record);
            return;
        }
        case 19: {
            PShaderParameterCaptureConstantBuffer record;
            // Names the slot FillConstantBuffer last made current, so that fill has to come before
            // this record is written.
            record.m_textureBufferIndex = constantBuffer->m_currentBuffer;
            record.m_constantBuffer = constantBuffer;
            putRecord(record);
            return;
        }
        case 20:
        case 21: {
            PStructuredBuffer* buffer = nullptr;
            if (settings)
                buffer = definition.m_parameterType == 20 ? settings->m_deferredLightBuffer
                                                          : settings->m_capturedTriangleBuffer;
            putRecord(WritableBufferRecord(buffer));
            return;
        }
        default: return;
    }
    put(source, bytes);
}

// Sleeps in steps of a millisecond until the block's use count is back at 0. Update calls this
// with the lock held, so whoever raises a count has to lower it again or every later update waits
// too.
void WaitUntilUnread(const PSceneWideParameterBuffer* block) {
    while (std::atomic_ref<int32_t>(const_cast<int32_t&>(block->m_useCount)).load() != 0) SleepMilliseconds(1);
}

// The device goes: the constant buffers let go of their device buffers and
// make new ones on their next fill; the blocks stay. The snapshots are
// forgotten, so that the next update refills a block rather than handing back
// one whose constant buffer no longer holds its values.
void ReleaseDeviceBuffers() {
    PSceneWideParameterBufferList* list = g_list;
    if (list == nullptr) return;
    // Keeps an Update from filling a constant buffer while its device buffers are let go.
    list->m_lock.lockNonRecursive();
    for (uint32_t i = 0; i < list->m_blockCount; ++i) {
        PConstantBuffer& buffer = list->m_constantBuffers[i];
        if (buffer.isCreated()) buffer.releaseResources();
        buffer.m_size = PSceneWideParameterBuffer::CONSTANT_BUFFER_SIZE;  // creation rounds it up
    }
    std::memset(list->m_snapshots, 0, sizeof(list->m_snapshots));
    list->m_lock.unlockNonRecursive();
}

}  // namespace

// Builds the whole ring: definitions, their packing, the blocks, one constant buffer per block,
// then the lock. An earlier ring is released first, so blocks obtained from it are no longer
// valid.
PResult PSceneWideParameterBuffer::Initialize(uint32_t count) {
    ReleaseAll();
    void* memory = AllocateAlignedMemory(sizeof(PSceneWideParameterBufferList), alignof(PSceneWideParameterBufferList));
    if (memory == nullptr) return PE_OUT_OF_MEMORY;
    // Released from here on by ReleaseAll, whatever step fails.
    PSceneWideParameterBufferList* list = g_list = new (memory) PSceneWideParameterBufferList;
    for (uint32_t i = 0; i < DEFINITION_COUNT; ++i) {
        PShaderParameterDefinition& definition = list->m_definitions[i];
        definition.m_parameterType = s_definitionTable[i].m_parameterType;
        definition.m_dataType = s_definitionTable[i].m_dataType;
        if (definition.m_name.assign(s_definitionTable[i].m_name) != PE_NOERR) {
            ReleaseAll();
            return PE_OUT_OF_MEMORY;
        }
    }
    uint32_t end = 0;
    if (PResult result = PackShaderParameterDefinitions(VALUES_OFFSET, list->m_definitions, DEFINITION_COUNT, &end,
                                                        nullptr);
        result != PE_NOERR) {
        ReleaseAll();
        return result;
    }
    // Rounding up to 16 keeps every block as aligned as the first: an end of 700 gives 704. The
    // result is stored in 16 bits, so the packed layout has to stay below 64 KB.
    list->m_blockSize = uint16_t((end + 15u) & ~15u);
    // An even count keeps the two snapshot slots alternating across the wrap. Asking for 3 gives
    // 4, and the step from block 3 to block 0 goes from slot 1 to slot 0.
    list->m_blockCount = (count + 1u) & ~1u;
    const size_t blockBytes = size_t(list->m_blockCount) * list->m_blockSize;
    list->m_blocks = static_cast<uint8_t*>(AllocateAlignedMemory(blockBytes, 16));
    list->m_constantBuffers = static_cast<PConstantBuffer*>(
        AllocateAlignedMemory(sizeof(PConstantBuffer) * list->m_blockCount, alignof(PConstantBuffer)));
    if (list->m_blocks == nullptr || list->m_constantBuffers == nullptr) {
        // Freed and cleared here because ReleaseAll would otherwise run destructors over buffers
        // that were never constructed.
        FreeMemory(list->m_constantBuffers);
        list->m_constantBuffers = nullptr;
        ReleaseAll();
        return PE_OUT_OF_MEMORY;
    }
    // No constructor runs for the blocks; the zeros give them a use count of 0, so the first fill
    // does not wait.
    std::memset(list->m_blocks, 0, blockBytes);
    for (uint32_t i = 0; i < list->m_blockCount; ++i) {
        PConstantBuffer* buffer = new (&list->m_constantBuffers[i]) PConstantBuffer;
        buffer->m_size = CONSTANT_BUFFER_SIZE;
        if (buffer->setBufferCount(CONSTANT_BUFFER_SLOTS) != PE_NOERR) {
            // Buffer i counts as made although its setup failed, since its constructor has run. A
            // failure at i = 2 leaves three to destroy.
            list->m_blockCount = i + 1;  // the buffers made so far are destroyed
            ReleaseAll();
            return PE_OUT_OF_MEMORY;
        }
    }
    if (list->m_lock.initialise() != PE_NOERR) {
        ReleaseAll();
        return PE_UNKNOWN_ERROR;
    }
    // Set last, so that a device release only ever meets a finished ring.
    PRenderInterface::GetInstance().setReleaseHook(ReleaseDeviceBuffers);
    return PE_NOERR;
}

// Takes down a complete or half-built ring and does nothing when there is none. It does not look
// at use counts, so drawing from the blocks has to be over before the call.
void PSceneWideParameterBuffer::ReleaseAll() {
    PSceneWideParameterBufferList* list = g_list;
    if (list == nullptr) return;
    // Unhooked before anything is freed, so a device release cannot reach a ring that is being
    // taken down.
    PRenderInterface::GetInstance().setReleaseHook(nullptr);
    g_list = nullptr;
    list->m_lock.destroy();
    if (list->m_constantBuffers) {
        for (uint32_t i = 0; i < list->m_blockCount; ++i) {
            PConstantBuffer& buffer = list->m_constantBuffers[i];
            if (buffer.isCreated()) buffer.releaseResources();
            buffer.~PConstantBuffer();
        }
    }
    FreeMemory(list->m_constantBuffers);
    FreeMemory(list->m_blocks);
    // The list was made by placement new, so its destructor is called by hand before its memory is
    // freed.
    list->~PSceneWideParameterBufferList();
    FreeMemory(list);
}

// Returns the current block when its inputs are unchanged, and otherwise refills the next one. The
// result is null without a ring or a camera.
PSceneWideParameterBuffer* PSceneWideParameterBuffer::Update(const PCamera* camera, const PSceneWideSettings* settings,
                                                             const PRendererBase* renderer) {
    PSceneWideParameterBufferList* list = g_list;
    if (list == nullptr || camera == nullptr) return nullptr;
    PSceneWideSnapshot snapshot;
    // Built before the lock is taken, as it touches only the caller's objects and a local.
    BuildSnapshot(&snapshot, *camera, settings, renderer);

    list->m_lock.lockNonRecursive();
    // Only the current block is compared. Two cameras updated in turn therefore move the ring on
    // at every call, even if an older block still holds matching values.
    if (std::memcmp(&snapshot, &list->m_snapshots[list->m_current % 2], sizeof(snapshot)) == 0) {
        PSceneWideParameterBuffer* block = BlockAt(*list, list->m_current);
        list->m_lock.unlockNonRecursive();
        return block;
    }
    list->m_current = (list->m_current + 1) % list->m_blockCount;
    list->m_snapshots[list->m_current % 2] = snapshot;
    PSceneWideParameterBuffer* block = BlockAt(*list, list->m_current);
    PConstantBuffer* constantBuffer = &list->m_constantBuffers[list->m_current];
    WaitUntilUnread(block);
    // The size goes in before the values: each write checks its place against this word, and the 0
    // of a fresh block would have every value refused as out of range.
    block->m_parameterBufferSize = list->m_blockSize;

    PSceneWideValues values;
    ComputeValues(&values, snapshot);
    // This runs before the values are written because the constant buffer's record copies the slot
    // number chosen here.
    FillConstantBuffer(constantBuffer, values, snapshot);
    for (const PShaderParameterDefinition& definition : list->m_definitions)
        WriteValue(block, definition, values, snapshot, settings, constantBuffer);
    list->m_lock.unlockNonRecursive();
    return block;
}

PSceneWideParameterBufferList* PSceneWideParameterBuffer::GetList() {
    return g_list;
}

const PShaderParameterDefinition* PSceneWideParameterBuffer::GetDefinitions() {
    return g_list ? g_list->m_definitions : nullptr;
}

uint32_t PSceneWideParameterBuffer::GetBlockSize() {
    return g_list ? g_list->m_blockSize : 0;
}

uint32_t PSceneWideParameterBuffer::GetBlockCount() {
    return g_list ? g_list->m_blockCount : 0;
}

// Finds the constant buffer that shares the block's index. With blocks of 704 bytes, offset 1408
// gives buffer 2, while offset 1500 is not the start of a block and gives null, as does a pointer
// before or past the ring.
PConstantBuffer* PSceneWideParameterBuffer::GetConstantBuffer(const PSceneWideParameterBuffer* block) {
    if (g_list == nullptr || block == nullptr) return nullptr;
    const auto* bytes = reinterpret_cast<const uint8_t*>(block);
    if (bytes < g_list->m_blocks) return nullptr;
    const size_t offset = size_t(bytes - g_list->m_blocks);
    if (offset % g_list->m_blockSize != 0 || offset / g_list->m_blockSize >= g_list->m_blockCount) return nullptr;
    return &g_list->m_constantBuffers[offset / g_list->m_blockSize];
}

}  // namespace Zodiv::PRendering
