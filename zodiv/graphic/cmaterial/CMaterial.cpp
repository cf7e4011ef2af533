/*
 * Gives mesh instances materials of their own, swaps textures inside them and runs the animations
 * that clusters hold for materials. CloneMaterial, CloneMaterialSet and RemapMaterials work as a
 * set: copies of the materials, a separate list for the instance, then each slot pointed at its
 * copy. Texture swaps edit the records in a material's parameter buffer directly, so they reach
 * every user of that material, and a swap table can note what was replaced. The animation part
 * walks a shared list of registered clusters, both to update their components and to hold their
 * clocks still across a pause.
 */
#include "CMaterial.h"

#include <cstring>
#include <vector>

#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationNetwork.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "AssetObject.h"
#include "CAnimComponent.h"
#include "CCatAssetManager.h"
#include "ClusterObject.h"
#include "DrawingUtility.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivPrint.h"

namespace vor::zodiv {

using Zodiv::PRendering::PMaterial;
using Zodiv::PRendering::PMeshInstance;
using Zodiv::PRendering::PParameterBuffer;
using Zodiv::PRendering::PShaderParameterDefinition;
using Zodiv::PRendering::PTexture2D;

namespace {

// Borrowed pointers in order of registration. Each walk dereferences them, so a cluster must be
// unregistered before it is destroyed.
std::vector<Zodiv::PCluster*> s_animatedClusters;

// Only prints; the caller goes on and has to handle the case itself. The line argument is a fixed
// number in each call and does not follow the source.
void Assertion(int line, const char* text) {
    Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "..\\zodiv\\graphic\\cmaterial(%d): %s", line, text);
}

// A first filter on the definition's kind. ReplaceTexture still checks the type stored in the
// record before it uses the texture pointer.
bool IsTextureKind(uint32_t kind) { return kind == 18 || (kind >= 66 && kind <= 68) || (kind >= 217 && kind <= 220); }

// Parameter offsets count from the start of the buffer object, header included, which is why
// Inside refuses an offset that falls within the header.
uint8_t* BufferBytes(PParameterBuffer* buffer) { return reinterpret_cast<uint8_t*>(buffer); }

// The parameter's place in the buffer when it lies wholly inside it.
bool Inside(const PParameterBuffer* buffer, const PShaderParameterDefinition& parameter, uint32_t* offset,
            uint32_t* size) {
    *offset = parameter.m_bufferLoc.m_offset;
    *size = parameter.m_bufferLoc.m_size & PShaderParameterDefinition::SIZE_MASK;
    // Offset and size are filled in even when the answer is false. In a buffer of 96 bytes, 16
    // bytes at offset 80 just fit, while the same 16 at 84 do not.
    return buffer != nullptr && *offset >= Zodiv::PRendering::PBLOCK_HEADER_MATERIAL &&
           *offset + *size <= buffer->m_parameterBufferSize;
}

// Visits the tweakable definitions first, then the untweakable ones. One name can occur in both
// lists, so a visitor that works by name has to sort that out itself.
template <class Visit>
void ForEachParameter(const Zodiv::PRendering::PEffectVariant* variant, Visit visit) {
    if (variant == nullptr) return;
    for (const auto* list : {&variant->m_tweakableShaderParameterDefinitions, &variant->m_untweakableShaderParameterDefinitions}) {
        for (uint32_t i = 0; i < list->getCount(); ++i) visit((*list)[i]);
    }
}

}  // namespace

void CMaterialSwapTable::Clear() {
    m_iSwapCnt = 0;
    for (int32_t i = 0; i < SWAP_TEX_BUFF_INFO; ++i) m_oldTextures[i] = m_newTextures[i] = nullptr;
}

// The test for a known pair comes before the test for a full table, so repeating a swap neither
// uses a place nor prints the message. The same old texture with a different new one counts as a
// separate pair.
void CMaterialSwapTable::Add(PTexture2D* oldTexture, PTexture2D* newTexture) {
    for (int32_t i = 0; i < m_iSwapCnt; ++i) {
        if (m_oldTextures[i] == oldTexture && m_newTextures[i] == newTexture) return;
    }
    if (m_iSwapCnt >= SWAP_TEX_BUFF_INFO) {
        Assertion(389, "m_iSwapCnt >= SWAP_TEX_BUFF_INFO \n");
        return;
    }
    m_oldTextures[m_iSwapCnt] = oldTexture;
    m_newTextures[m_iSwapCnt] = newTexture;
    ++m_iSwapCnt;
}

// Looks up by the replacement. When two old textures were replaced by the same new one, the pair
// added first decides the answer.
PTexture2D* CMaterialSwapTable::FindOld(const PTexture2D* texture) const {
    for (int32_t i = 0; i < m_iSwapCnt; ++i) {
        if (m_newTextures[i] == texture) return m_oldTextures[i];
    }
    return nullptr;
}

PMaterial* CloneMaterial(Zodiv::PCluster* cluster, PMaterial* material) {
    if (cluster == nullptr || material == nullptr) return nullptr;
    // The copy starts out on the source's parameter buffer; the call to ReplaceMaterialEffect
    // below is what gives it one of its own.
    PMaterial* copy = MakeInCluster<PMaterial>(*cluster, material->m_effectVariant, material->m_parameterBuffer);
    if (copy == nullptr) return nullptr;
    copy->m_remapFrom = material->m_remapFrom;
    copy->m_remapTo = material->m_remapTo;
    if (copy->m_effectVariant != nullptr) {
        Zodiv::PRendering::PEffect* effect = copy->m_effectVariant->m_effect;
        // Old and new effect are the same here, so the variant stays and only a fresh buffer is
        // made and filled with the current values. Without this step a texture swapped in the copy
        // would change the source material too.
        ReplaceMaterialEffect(copy, cluster, effect, effect);
    }
    return copy;
}

void ReplaceMaterialEffect(PMaterial* material, Zodiv::PCluster* cluster, Zodiv::PRendering::PEffect* newEffect,
                           Zodiv::PRendering::PEffect* oldEffect) {
    // A material on another effect than oldEffect is left alone, so a caller can run this over a
    // mixed list and change only the matching ones.
    if (material == nullptr || material->m_effectVariant == nullptr || newEffect == nullptr ||
        material->m_effectVariant->m_effect != oldEffect) {
        return;
    }
    Zodiv::PRendering::PEffectVariant* oldVariant = material->m_effectVariant;
    // With a different effect the variant is looked up by the old one's switches, so the material
    // keeps its shader options.
    Zodiv::PRendering::PEffectVariant* variant =
        newEffect == oldEffect ? oldVariant : newEffect->findVariant(oldVariant->m_switches);
    if (variant == nullptr) {
        Zodiv::PrintTTY(Zodiv::PTTY_WARNING, "Unable to find variant when replacing effect");
        return;
    }
    // Nothing has been changed on the material up to this point, so both early returns leave it
    // working with its old variant and buffer.
    PParameterBuffer* buffer = variant->createParameterBuffer(cluster);
    if (buffer == nullptr) {
        Zodiv::PrintTTY(Zodiv::PTTY_WARNING, "Unable to create parameter buffer when replacing effect");
        return;
    }
    PParameterBuffer* oldBuffer = material->m_parameterBuffer;
    // Carries values over by name, since the same parameter can lie at another offset in the new
    // variant. A parameter the old variant lacks is reported and keeps what the new buffer was
    // created with.
    ForEachParameter(variant, [&](const PShaderParameterDefinition& parameter) {
        // Only where the name leads on the new variant: an untweakable place
        // over one of its records is none of the material's.
        if (FindShaderParameter(variant, parameter.m_name.text()) != &parameter) return;
        const PShaderParameterDefinition* old = FindShaderParameter(oldVariant, parameter.m_name.text());
        if (old == nullptr) {
            Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "Unable to find parameter %s when replacing effect\n",
                            parameter.m_name.text() ? parameter.m_name.text() : "");
            return;
        }
        // Only onto a definition of the same type: a value never lands on a record.
        PParameterBuffer::copyParameter(buffer, &parameter, oldBuffer, old);
    });
    // Variant and buffer change together and last: the buffer's layout belongs to the variant, and
    // the old buffer had to stay readable during the copy.
    material->setEffectVariant(variant, buffer);
}

// Gives the instance a list of its own, so that changing a slot no longer affects others that use
// the former set. No material is cloned here; the slots are filled from the former set and
// RemapMaterials can then point them at copies. The result is true on each path, including the
// fallback.
bool CloneMaterialSet(Zodiv::PCluster* cluster, PMeshInstance* instance) {
    if (instance == nullptr) return true;
    Zodiv::PGeometry::PMaterialSet* copy =
        cluster != nullptr ? MakeInCluster<Zodiv::PGeometry::PMaterialSet>(*cluster) : nullptr;
    if (copy == nullptr) {
        // Without a new set the instance falls back to the mesh's default materials, which it
        // shares with other users of the mesh.
        if (instance->m_mesh != nullptr) instance->m_materialSet = &instance->m_mesh->m_defaultMaterials;
        return true;
    }
    if (instance->m_materialSet != nullptr) copy->m_materials = instance->m_materialSet->m_materials;
    instance->m_materialSet = copy;
    return true;
}

// sources and copies run in parallel, count entries each. With sources A, B and copies A2, B2, a
// source set of B, A, B gives the target B2, A2, B2. The target needs a set of its own, as
// CloneMaterialSet makes, or the source's slots change as well.
void RemapMaterials(PMeshInstance* source, PMeshInstance* target, PMaterial* const* sources, PMaterial* const* copies,
                    int32_t count) {
    if (source == nullptr || source->m_materialSet == nullptr || sources == nullptr || copies == nullptr) return;
    const Zodiv::PGeometry::PMaterialSet& set = *source->m_materialSet;
    for (uint32_t i = 0; i < set.getMaterialCount(); ++i) {
        PMaterial* material = set.getMaterial(i);
        if (material == nullptr) {
            Assertion(164, "元データのマテリアルがnull\n");
            continue;
        }
        int32_t found = -1;
        for (int32_t k = 0; k < count && found < 0; ++k) {
            if (sources[k] == material) found = k;
        }
        if (found < 0) {
            Assertion(180, "元データのマテリアルがリストにない\n");
            // The target's slot keeps what it had, and the remaining slots are still handled.
            continue;
        }
        if (target != nullptr && target->m_materialSet != nullptr) target->m_materialSet->setMaterial(i, copies[found]);
    }
}

PTexture2D* GetMaterialTexture(const PMaterial* material) {
    if (material == nullptr || material->m_parameterBuffer == nullptr) return nullptr;
    const PShaderParameterDefinition* parameter = FindShaderParameter(material->m_effectVariant, "TextureSampler");
    uint32_t offset = 0, size = 0;
    if (parameter == nullptr || !Inside(material->m_parameterBuffer, *parameter, &offset, &size)) return nullptr;
    // The whole record is copied out below, so a parameter smaller than the record is refused
    // before the read.
    if (size < sizeof(Zodiv::PRendering::PShaderParameterCaptureBufferTexture2D)) return nullptr;
    Zodiv::PRendering::PShaderParameterCaptureBufferTexture2D record;
    std::memcpy(&record, BufferBytes(material->m_parameterBuffer) + offset, sizeof(record));
    // The texture pointer means something only in a record of this type; for any other type the
    // answer is null.
    return record.m_parameterType == 66 ? record.m_texture : nullptr;
}

// Compares texture pointers, not names, and writes into the material's own buffer, so instances
// sharing the material change with this one. The result is true even when nothing matched. A
// second identical call finds nothing, because the records already hold the new texture.
bool CMaterial::ReplaceTexture(PMeshInstance* holder, PTexture2D* oldTexture, PTexture2D* newTexture) {
    if (holder == nullptr || holder->m_materialSet == nullptr) return true;
    const Zodiv::PGeometry::PMaterialSet& set = *holder->m_materialSet;
    using Record = Zodiv::PRendering::PShaderParameterCaptureBufferTexture2D;
    for (uint32_t i = 0; i < set.getMaterialCount(); ++i) {
        PMaterial* material = set.getMaterial(i);
        if (material == nullptr) continue;
        ForEachParameter(material->m_effectVariant, [&](const PShaderParameterDefinition& parameter) {
            uint32_t offset = 0, size = 0;
            if (!IsTextureKind(parameter.m_parameterType) || !Inside(material->m_parameterBuffer, parameter, &offset, &size) ||
                size < sizeof(Record)) {
                return;
            }
            Record record;
            // Works on a copy of the record: only the texture pointer is altered and the other
            // fields go back as they were read.
            std::memcpy(static_cast<void*>(&record), BufferBytes(material->m_parameterBuffer) + offset, sizeof(record));
            // Only a 2D texture's record holds a 2D texture.
            if (record.m_parameterType != Record::TYPE || record.m_texture != oldTexture) return;
            record.m_texture = newTexture;
            PParameterBuffer::setRecord(material->m_parameterBuffer, &parameter, &record, uint32_t(sizeof(record)));
        });
    }
    return true;
}

namespace {

constexpr int32_t TEXTURE_ENTRY_TYPE = 3;

// The first texture of a package's texture entry.
PTexture2D* FirstTexture(CCatAsset* package, Zodiv::PCluster* entry) {
    // Accepts a null entry, so the result of a lookup can be passed straight in.
    return entry != nullptr ? static_cast<PTexture2D*>(CCatAssetManager::GetTexture(package, entry, 0)) : nullptr;
}

// The package of the slot and the first texture of its first texture entry,
// or the two messages of what is missing and null.
CCatAsset* ColourPackage(CCatAssetManager* manager, int32_t slot, const char* missing) {
    // A null manager counts as a missing package. A package is accepted only when its first
    // texture entry yields a texture, so SetTexture knows that both sides hold at least one before
    // it changes anything.
    CCatAsset* package = manager != nullptr ? manager->GetAsset(slot) : nullptr;
    const char* problem = nullptr;
    if (package == nullptr)
        problem = "assert[IsErrorCatDds]:GetAssetInfo がありません\n";
    else if (FirstTexture(package, CCatAssetManager::GetCluster(package, 0, TEXTURE_ENTRY_TYPE)) == nullptr)
        problem = "assert[IsErrorCatDds]:GetTexture2D がありません\n";
    if (problem == nullptr) return package;
    Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "%s", problem);
    Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "%s", missing);
    return nullptr;
}

}  // namespace

// Textures are paired by index: the i-th entry under the destination name is replaced by the i-th
// under the source name. False means that one of the packages was unusable and no material was
// touched; true does not promise that a texture was swapped.
bool CMaterial::SetTexture(PMeshInstance* holder, CCatAssetManager* destinationManager, int32_t destinationSlot,
                           const char* destinationName, CCatAssetManager* sourceManager, int32_t sourceSlot,
                           const char* sourceName, CMaterialSwapTable* swapTable) {
    CCatAsset* source = ColourPackage(sourceManager, sourceSlot, "assert[CMaterial::SetTexture]:SrcColor がありません\n");
    if (source == nullptr) return false;
    CCatAsset* destination =
        ColourPackage(destinationManager, destinationSlot, "assert[CMaterial::SetTexture]:DstColor がありません\n");
    if (destination == nullptr) return false;
    // Counts all texture entries of the destination package, whatever their name, so some indices
    // may have no partner; those are skipped below.
    const int32_t entries = CCatAssetManager::GetCount(destination, TEXTURE_ENTRY_TYPE);
    for (int32_t i = 0; i < entries; ++i) {
        PTexture2D* oldTexture =
            FirstTexture(destination, FindAssetObject(destinationManager, destinationSlot, destinationName, i,
                                                      TEXTURE_ENTRY_TYPE));
        PTexture2D* newTexture =
            FirstTexture(source, FindAssetObject(sourceManager, sourceSlot, sourceName, i, TEXTURE_ENTRY_TYPE));
        if (oldTexture == nullptr || newTexture == nullptr) continue;
        // The pair is noted whether or not the holder uses the old texture. The table is optional.
        if (swapTable != nullptr) swapTable->Add(oldTexture, newTexture);
        ReplaceTexture(holder, oldTexture, newTexture);
    }
    return true;
}

bool CMaterial::SetTextureWithSwap(CMaterialSwapTable* swapTable, PMeshInstance* holder,
                                   CCatAssetManager* destinationManager, int32_t destinationSlot,
                                   const char* destinationName, CCatAssetManager* sourceManager, int32_t sourceSlot,
                                   const char* sourceName) {
    return SetTexture(holder, destinationManager, destinationSlot, destinationName, sourceManager, sourceSlot,
                      sourceName, swapTable);
}

bool HasMaterialAnimation(Zodiv::PCluster* cluster) { return FindFirstAnimationClip(cluster) != nullptr; }

// Refuses a second entry, since a cluster listed twice would have its components advanced twice
// per update and shifted twice on resume.
void RegisterMaterialAnimCluster(Zodiv::PCluster* cluster) {
    if (cluster == nullptr) return;
    for (Zodiv::PCluster* registered : s_animatedClusters) {
        if (registered == cluster) return;
    }
    s_animatedClusters.push_back(cluster);
}

// A cluster that was never registered, or null, changes nothing.
void UnregisterMaterialAnimCluster(Zodiv::PCluster* cluster) {
    std::erase(s_animatedClusters, cluster);
}

int32_t GetMaterialAnimClusterCount() { return int32_t(s_animatedClusters.size()); }

namespace {

// The animation components of every registered cluster, in order.
template <typename Visit>
void ForEachMaterialAnimComponent(Visit visit) {
    // Walks each cluster's instance lists and keeps those whose class passes the type test. The
    // visitor must not register or unregister clusters, as that would change the list being
    // walked.
    const Zodiv::PClassDescriptor* descriptor = Zodiv::GetTypeDescriptor<CAnimComponent>();
    for (Zodiv::PCluster* cluster : s_animatedClusters) {
        for (Zodiv::PInstanceList* list = cluster->firstInstanceList(); list; list = cluster->nextInstanceList(list)) {
            if (list->m_classDescriptor == nullptr || !list->m_classDescriptor->isTypeOf(descriptor)) continue;
            for (uint32_t i = 0; i < list->m_count; ++i) {
                void* object = list->objectAtIndex(i);
                // The address is taken as the PBase part first and then cast down, so the pointer
                // is adjusted if that base does not lie at the start of the component.
                if (object != nullptr) visit(static_cast<CAnimComponent*>(static_cast<Zodiv::PBase*>(object)));
            }
        }
    }
}

// True between a pause and its resume. The noted time has meaning only while this is set.
bool s_drawClockNoted = false;
float s_drawClockNote = 0.0f;

}  // namespace

void UpdateMaterialAnimations() {
    constexpr uint32_t QUEUE_SIZE = 16;
    Zodiv::PAnimation::PAnimationNetworkInstance* storage[QUEUE_SIZE] = {};
    Zodiv::PAnimation::PAnimationEvaluationQueue queue(storage, QUEUE_SIZE);
    ForEachMaterialAnimComponent([&queue](CAnimComponent* component) {
        queue.enqueue(component->getNetworkInstance());
        component->UpdateTime();
    });
    // The queue works on the array in this stack frame, so it has to be emptied before the
    // function returns.
    queue.drain();
}

// A second pause without a resume between them overwrites the note, so only the time since the
// later one is made up for.
void PauseDrawClock() {
    s_drawClockNoted = true;
    s_drawClockNote = Zodiv::PAnimation::PTimeController::GetGlobalTime();
}

void ResumeDrawClock() {
    // A resume without a pause would otherwise shift all clocks by the time since an old note.
    if (!s_drawClockNoted) return;
    s_drawClockNoted = false;
    const float paused = Zodiv::PAnimation::PTimeController::GetGlobalTime() - s_drawClockNote;
    ForEachMaterialAnimComponent([paused](CAnimComponent* component) {
        for (Zodiv::PAnimation::PBlendableAnimationSource& slot : component->m_animationClips) {
            Zodiv::PAnimation::PTimeScaleOffsetController& clock = slot.m_timeScaleOffsetController;
            // Global time kept running during the pause, and a clock that reads global time x
            // scale + offset would jump. Taking off the paused time x scale cancels that: at scale
            // 0.5, a pause from 10 to 12 lowers the offset by 1, so the clock reads 5 before and
            // after.
            clock.m_offset -= paused * clock.m_scale;
        }
    });
}

}  // namespace vor::zodiv
