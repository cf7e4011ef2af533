// Fuzz target of drawing: the input's cluster (an effect variant and its
// materials) is loaded and finished, parameters of its materials are set
// through the public setters with values the input chooses, and a box is
// drawn with each material through the renderer and the render thread on the
// Direct3D 11 stand-in; then everything is taken down. The mutator changes
// the cluster as the cluster targets do and, besides, the records and values
// that lie behind a parameter buffer's header, which the structure-aware
// mutation of objects never reaches.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "DrawFuzz.h"
#include "Engine/ZodivEngine.h"
#include "FuzzCluster.h"
#include "FuzzQuiet.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "MaterialParameter.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingRenderThread.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Rendering/ZodivRenderingSceneWideSettings.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Scene/ZodivCamera.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivMemory.h"
#include "ZodivMeshWriter.h"
#include "ZodivPreprocessRingBuffer.h"
#include "d3d11/D3D11Device.h"
#include "win32/Win32Window.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
namespace w32 = platform::win32;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

constexpr uint32_t SIZE = 32;

// What lives for the whole run: the device, the render thread, the renderer
// with its rings, a camera and the box mesh every material is drawn on.
struct DrawRig {
    PRenderWindowDescription m_description;
    void* m_rings = nullptr;
    void* m_preprocess = nullptr;
    PSceneWideSettings m_settings;
    PRenderer m_renderer{&m_settings};
    PCameraPerspective m_camera;
    std::unique_ptr<PCluster> m_boxCluster;
    PGeometry::PMesh* m_box = nullptr;

    bool start() {
        w32::WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = w32::DefWindowProcA;
        windowClass.lpszClassName = "DrawFuzz";
        w32::RegisterClassExA(&windowClass);
        m_description.m_window = w32::CreateWindowExA(0, "DrawFuzz", "", w32::WS_POPUP, 0, 0, SIZE, SIZE, nullptr,
                                                      nullptr, nullptr, nullptr);
        if (PRenderInterface::GetInstance().initializeFromWindow(&m_description) != PE_NOERR) return false;
        if (PRenderThread::GetInstance().initialize() != PE_NOERR) return false;
        m_rings = AllocateAlignedMemory(1572864, 16);
        if (m_renderer.initializeRings(m_rings, 1048576, 524288) != PE_NOERR) return false;
        m_preprocess = AllocateAlignedMemory(PPreprocessRingBuffer::DEFAULT_SIZE, 16);
        if (PPreprocessRingBuffer::GetInstance()->setMemory(m_preprocess, PPreprocessRingBuffer::DEFAULT_SIZE) !=
            PE_NOERR)
            return false;
        m_camera.m_localToWorldMatrix = nullptr;
        m_camera.updateViewMatrices();
        // The box, written by the mesh writer and kept for the run.
        zodivtools::PMeshClusterWriter writer;
        std::vector<uint8_t> file;
        if (writer.addMesh(zodivtools::MakeBox(0.5f)) != PE_NOERR || writer.write(file) != PE_NOERR) return false;
        m_boxCluster = std::make_unique<PCluster>();
        if (fuzzsupport::LoadResolvedCluster(file.data(), file.size(), *m_boxCluster) != PE_NOERR) return false;
        for (PInstanceList* l = m_boxCluster->firstInstanceList(); l; l = m_boxCluster->nextInstanceList(l)) {
            if (l->m_classDescriptor == GetTypeDescriptor<PGeometry::PMesh>() && l->m_count != 0)
                m_box = static_cast<PGeometry::PMesh*>(static_cast<PBase*>(l->objectAtIndex(0)));
        }
        return m_box != nullptr;
    }
};

// The definitions a material's setters find by name: tweakable, then untweakable.
const PShaderParameterDefinition* DefinitionAt(const PEffectVariant* variant, uint32_t index) {
    if (variant == nullptr) return nullptr;
    const uint32_t tweakable = variant->m_tweakableShaderParameterDefinitions.getCount();
    const uint32_t all = tweakable + variant->m_untweakableShaderParameterDefinitions.getCount();
    if (all == 0) return nullptr;
    index %= all;
    return index < tweakable ? &variant->m_tweakableShaderParameterDefinitions[index]
                             : &variant->m_untweakableShaderParameterDefinitions[index - tweakable];
}

// One setter call per eight choice bytes: the material, the parameter (by
// the name a definition has, or none), the setter and a 32-bit value that
// fills the vector or matrix.
void SetParameters(const std::vector<PMaterial*>& materials, const uint8_t* choices, PTexture2D* texture) {
    if (materials.empty()) return;
    for (size_t at = 0; at + 8 <= fuzzsupport::DRAW_CHOICE_BYTES; at += 8) {
        const uint8_t* c = choices + at;
        PMaterial* material = materials[c[0] % materials.size()];
        const PShaderParameterDefinition* definition = DefinitionAt(material->m_effectVariant, c[1]);
        const char* name = definition != nullptr ? definition->m_name.text() : nullptr;
        uint32_t word;
        std::memcpy(&word, c + 4, 4);
        float value;
        std::memcpy(&value, &word, 4);
        const Vector4 vector(value, -value, float(word & 0xFF), 1.0f);
        switch (c[2] % 12) {
            case 0: material->setParameterFloat(name, value); break;
            case 1: material->setParameterInt32(name, int32_t(word)); break;
            case 2: material->setParameterUInt32(name, word); break;
            case 3: material->setParameterPoint3(name, Point3(vector.getXYZ())); break;
            case 4: material->setParameterVector3(name, vector.getXYZ()); break;
            case 5: material->setParameterVector4(name, vector); break;
            case 6: material->setParameterMatrix4(name, Matrix4(vector, vector, vector, vector)); break;
            case 7: {
                uint8_t bytes[96];
                for (size_t i = 0; i < sizeof(bytes); ++i) bytes[i] = uint8_t(word >> (8 * (i % 4)));
                vor::zodiv::SetMaterialParameter(material, name, bytes, c[3] % (sizeof(bytes) + 1));
                break;
            }
            case 8: vor::zodiv::SetTextureParameter(material, name, (word & 1) ? texture : nullptr, nullptr, c[3]); break;
            case 9: PParameterBuffer::setSamplerParameter(material->m_parameterBuffer, definition, nullptr); break;
            case 10: {
                // Another material's values by name, as an effect replacement carries them.
                PMaterial* other = materials[c[3] % materials.size()];
                if (other != material && other->m_parameterBuffer != nullptr)
                    PParameterBuffer::copyParameters(material->m_parameterBuffer, other->m_parameterBuffer);
                break;
            }
            default: material->setParameterUInt32(nullptr, word); break;
        }
    }
}

// The rig, started on first use: before the first input under libFuzzer, so
// that the device's start is not timed as an input's run.
DrawRig& Rig() {
    static DrawRig* s_rig = [] {
        fuzzsupport::SilenceEngineOutput();
        if (InitializeEngine() != PE_NOERR) std::abort();
        auto* rig = new DrawRig();
        if (!rig->start()) std::abort();
        return rig;
    }();
    return *s_rig;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Rig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DrawRig& rig = Rig();
    if (size < fuzzsupport::DRAW_CHOICE_BYTES) return 0;
    const uint8_t* choices = data;
    PCluster cluster;
    if (fuzzsupport::LoadResolvedCluster(data + fuzzsupport::DRAW_CHOICE_BYTES, size - fuzzsupport::DRAW_CHOICE_BYTES,
                                         cluster) != PE_NOERR)
        return 0;
    std::vector<PMaterial*> materials;
    PTexture2D* texture = nullptr;
    for (PInstanceList* l = cluster.firstInstanceList(); l; l = cluster.nextInstanceList(l)) {
        for (uint32_t i = 0; i < l->m_count; ++i) {
            void* object = l->objectAtIndex(i);
            if (object == nullptr) continue;
            if (l->m_classDescriptor == GetTypeDescriptor<PMaterial>())
                materials.push_back(static_cast<PMaterial*>(static_cast<PBase*>(object)));
            else if (l->m_classDescriptor == GetTypeDescriptor<PTexture2D>() && texture == nullptr)
                texture = static_cast<PTexture2D*>(static_cast<PBase*>(object));
        }
    }
    SetParameters(materials, choices, texture);

    PGeometry::PMaterialSet set;
    if (set.m_materials.resize(1) != PE_NOERR) return 0;
    {
        PMeshInstance instance(rig.m_box);
        instance.m_materialSet = &set;
        rig.m_renderer.setViewport(0, 0, SIZE, SIZE);
        rig.m_renderer.setCamera(&rig.m_camera);
        PSceneRenderPassType* passes[] = {&GetOpaquePassType(), &GetTransparentPassType()};
        rig.m_renderer.m_sceneRenderPassType = passes[choices[0] & 1];
        if (rig.m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH) == PE_NOERR) {
            for (PMaterial* material : materials) {
                set.m_materials[0] = material;
                rig.m_renderer.renderMeshInstance(&instance, &set, nullptr, rig.m_renderer.getFrameCounter());
            }
            rig.m_renderer.endScene();
        }
        rig.m_renderer.submit();
        rig.m_renderer.waitForRenderThread();
    }
    set.m_materials[0] = nullptr;
    return 0;
}

