/*
 * Makes looping copies of a cluster's animation clips and points their shader-parameter channels
 * at the materials of other mesh instances. Setup drives the work: it gathers the clips, clones
 * each one, lets BindChannels retarget the channels, then compiles a set and attaches it to a new
 * entity with its components. A channel and a material are matched through the asset name of their
 * textures, which is looked up among a cluster's imports. The lists of bound channels and
 * materials belong to the object, not to a clip, so what one clip has taken is closed to the clips
 * after it. Binding comes before compiling, and registration comes last.
 */
#include "CMaterialAnim.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Animation/ZodivAnimationChannel.h"
#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationSet.h"
#include "CAnimComponent.h"
#include "CMaterial.h"
#include "ClusterObject.h"
#include "DrawingUtility.h"
#include "Geometry/ZodivMaterialSet.h"
#include "MaterialParameter.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Scene/ZodivEntity.h"
#include "Scene/ZodivEntityComponents.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivPrint.h"

namespace vor::zodiv {

using Zodiv::PAnimation::PAnimationChannel;
using Zodiv::PAnimation::PAnimationChannelTimes;
using Zodiv::PAnimation::PAnimationClip;
using Zodiv::PAnimation::PAnimationSet;
using Zodiv::PRendering::PMaterial;
using Zodiv::PRendering::PMeshInstance;
using Zodiv::PRendering::PTexture2D;

namespace {

// These strings are the keys for the parameter lookup, so their spelling must stay as it stands; a
// material counts as UV-animated as soon as one of them is found.
constexpr const char* UV_PARAMETERS[] = {"TexParamColor_UvOffsetU", "TexParamColor_UvOffsetV",
                                         "TexParamNomal_UvOffsetU", "TexParamNomal_UvOffsetV",
                                         "UvOffsetU",               "UvOffsetV",
                                         "UvScrollU",               "UvScrollV"};

// Every live object of the class (or a class derived from it) in the
// cluster, in instance-list order, as its reflected base.
template <class Visit>
void ForEachInstance(Zodiv::PCluster* cluster, const Zodiv::PClassDescriptor* descriptor, Visit visit) {
    if (cluster == nullptr) return;
    for (Zodiv::PInstanceList* list = cluster->firstInstanceList(); list; list = cluster->nextInstanceList(list)) {
        // The descriptor belongs to the whole list, so one test settles all its objects.
        if (list->m_classDescriptor == nullptr || !list->m_classDescriptor->isTypeOf(descriptor)) continue;
        for (uint32_t i = 0; i < list->m_count; ++i) {
            void* object = list->objectAtIndex(i);
            // A visitor that returns false ends the whole walk, not just this list. The list hands
            // out untyped addresses, so the cast relies on each being the address of the object's
            // PBase part.
            if (object != nullptr && !visit(static_cast<Zodiv::PBase*>(object))) return;
        }
    }
}

// The cast is unchecked: the object must already have been filtered by T's descriptor, as
// ForEachInstance does.
template <class T>
T* AsClass(Zodiv::PBase* base) {
    return static_cast<T*>(base);
}

// Compares addresses, and reads only the first count entries; the slots behind them hold nothing
// yet.
bool Contains(void* const* list, int32_t count, const void* entry) {
    for (int32_t i = 0; i < count; ++i) {
        if (list[i] == entry) return true;
    }
    return false;
}

// The material a shader-parameter channel was made for.
PMaterial* TargetMaterial(const PAnimationChannel& channel) {
    // The type must be PMaterial's own descriptor; unlike the isTypeOf test in ForEachInstance,
    // this turns down a derived class.
    if (channel.m_instanceObjectType != Zodiv::GetTypeDescriptor<PMaterial>() || channel.m_instanceObject == nullptr) {
        return nullptr;
    }
    return static_cast<PMaterial*>(channel.m_instanceObject);
}

}  // namespace

// The bound lists are emptied only here. Setup does not clear them, so bindings from an earlier
// Setup on the same object would still count.
CMaterialAnim::CMaterialAnim() : m_cluster(nullptr), m_swapTable(nullptr), m_boundChannelCount(0), m_boundMaterialCount(0) {
    for (PAnimationSet*& set : m_animationSets) set = nullptr;
    for (int32_t i = 0; i < MAX_BOUND; ++i) {
        m_boundChannels[i] = nullptr;
        m_boundMaterials[i] = nullptr;
    }
}

// Only the registration is undone; the sets, clips, entities and components that Setup made are
// left in the cluster.
CMaterialAnim::~CMaterialAnim() { UnregisterMaterialAnimCluster(m_cluster); }

bool HasUvAnimationParameters(const PMaterial* material) {
    if (material == nullptr || material->m_effectVariant == nullptr) return false;
    for (const char* name : UV_PARAMETERS) {
        if (Zodiv::PRendering::FindShaderParameter(material->m_effectVariant, name) != nullptr) return true;
    }
    return false;
}

const char* FindTextureAssetName(Zodiv::PCluster* cluster, const PTexture2D* texture,
                                 const CMaterialSwapTable* swapTable) {
    if (texture == nullptr) return nullptr;
    // A swapped texture may have no import in this cluster, so the one it replaced is accepted
    // too. If a.dds was swapped for another texture, a material holding the new one still answers
    // to "a.dds", and so matches a channel whose material kept the old one.
    const PTexture2D* replaced = swapTable != nullptr ? swapTable->FindOld(texture) : nullptr;
    const Zodiv::PClassDescriptor* textureClass = Zodiv::GetTypeDescriptor<PTexture2D>();
    const char* found = nullptr;
    ForEachInstance(cluster, Zodiv::GetTypeDescriptor<Zodiv::PAssetReferenceImport>(), [&](Zodiv::PBase* base) {
        const auto* import = AsClass<Zodiv::PAssetReferenceImport>(base);
        const char* name = import->m_id.text();
        if (name == nullptr || std::strstr(name, ".dds") == nullptr) return true;
        // The import supplies only a name; the asset comes from the reference found under it. An
        // unresolved name, or one that leads to something other than a texture, is passed over and
        // the walk goes on.
        const Zodiv::PAssetReference* reference = Zodiv::PAssetReference::Find(name);
        if (reference == nullptr || reference->m_asset == nullptr || reference->m_assetType == nullptr ||
            !reference->m_assetType->isTypeOf(textureClass)) {
            return true;
        }
        const Zodiv::PBase* asset = reference->m_asset;
        // Identity is by address, not by content. Whichever of the two textures is met first in
        // list order gives the name.
        if (asset == static_cast<const Zodiv::PBase*>(texture) ||
            (replaced != nullptr && asset == static_cast<const Zodiv::PBase*>(replaced))) {
            // The text is not copied here, so the result depends on the import that holds it.
            found = name;
            return false;
        }
        return true;
    });
    return found;
}

namespace {

// The made list maps each source to its copy, so two channels with the same source times get the
// same pointer back. A failed allocation is not recorded, and the next channel with that source
// tries again.
PAnimationChannelTimes* CopyTimes(Zodiv::PCluster* cluster, const PAnimationChannelTimes* source,
                                  std::vector<std::pair<const PAnimationChannelTimes*, PAnimationChannelTimes*>>& made) {
    if (source == nullptr) return nullptr;
    for (const auto& [from, to] : made)
        if (from == source) return to;
    PAnimationChannelTimes* copy = MakeInCluster<PAnimationChannelTimes>(*cluster);
    if (copy == nullptr) return nullptr;
    copy->m_timeKeys = source->m_timeKeys;
    // A copy the heap refused is empty: no keys to read past.
    copy->m_keyCount = copy->m_timeKeys.getCount() == source->m_timeKeys.getCount() ? source->m_keyCount : 0;
    made.emplace_back(source, copy);
    return copy;
}

}  // namespace

PAnimationClip* CloneAnimationClip(Zodiv::PCluster* cluster, const PAnimationClip* clip) {
    if (cluster == nullptr || clip == nullptr) return nullptr;
    PAnimationClip* copy = MakeInCluster<PAnimationClip>(*cluster);
    if (copy == nullptr) return nullptr;
    copy->setName(clip->getName().text());
    copy->m_constantChannels = clip->m_constantChannels;
    copy->m_constantChannelStartTime = clip->m_constantChannelStartTime;
    copy->m_constantChannelEndTime = clip->m_constantChannelEndTime;
    const uint32_t count = clip->getAnimationChannelCount();
    if (count == 0) return copy;
    // The array is sized once, before the channels exist, and filled by index in the loop below.
    if (copy->m_channels.resize(count) != Zodiv::PE_NOERR) return nullptr;
    // One list for all the channels; a channel's target copy owns its name.
    Zodiv::PInstanceList* list = cluster->allocateInstanceList(count, Zodiv::GetTypeDescriptor<PAnimationChannel>(), 0);
    if (list == nullptr) {
        // The copy already lives in the cluster, so its array is emptied rather than left with
        // entries that point at no channel.
        copy->m_channels.resize(0);
        return nullptr;
    }
    // The key times are the copy's own (the source's cluster may go first);
    // channels that shared times share the copy.
    std::vector<std::pair<const PAnimationChannelTimes*, PAnimationChannelTimes*>> times;
    for (uint32_t i = 0; i < count; ++i) {
        const PAnimationChannel& source = *clip->getAnimationChannel(i);
        // The list provides only storage, so each channel is constructed in its slot before
        // anything is assigned to it.
        auto* channel = ::new (list->slot(i)) PAnimationChannel();
        // Assigns just the target part of the channel; the key fields follow one by one because
        // the times must point at the copy, not at the source's object.
        static_cast<Zodiv::PAnimation::PAnimationChannelTarget&>(*channel) = source;
        channel->m_keyType = source.m_keyType;
        channel->m_interp = source.m_interp;
        channel->m_times = CopyTimes(cluster, source.m_times, times);
        channel->m_valueKeys = source.m_valueKeys;
        // The count follows what was really copied: if the source has 10 keys and the value array
        // comes out shorter, the channel gets 0 keys.
        channel->m_keyCount =
            channel->m_valueKeys.getCount() == source.m_valueKeys.getCount() ? source.m_keyCount : 0;
        copy->m_channels[i] = channel;
    }
    return copy;
}

// Runs once per instance and lookup cluster for the same clip. A channel that finds no match keeps
// its old target and is tried again on the next call.
void CMaterialAnim::BindChannels(Zodiv::PCluster* lookupCluster, PMeshInstance* instance, PAnimationClip* clip) {
    if (instance == nullptr || clip == nullptr || instance->m_materialSet == nullptr) return;
    const Zodiv::PGeometry::PMaterialSet& set = *instance->m_materialSet;
    for (uint32_t c = 0; c < clip->getAnimationChannelCount(); ++c) {
        PAnimationChannel* channel = clip->getAnimationChannel(c);
        if (channel == nullptr || channel->m_type != Zodiv::PAnimation::PANIMATION_TARGET_SHADER_PARAMETER) continue;
        // A bound channel already points at its new material, so searching again would start from
        // the wrong texture.
        if (Contains(reinterpret_cast<void* const*>(m_boundChannels), m_boundChannelCount, channel)) continue;
        const char* name = FindTextureAssetName(lookupCluster, GetMaterialTexture(TargetMaterial(*channel)), m_swapTable);
        if (name == nullptr) continue;
        for (uint32_t i = 0; i < set.getMaterialCount(); ++i) {
            PMaterial* material = set.getMaterial(i);
            if (material == nullptr) continue;
            // Done before the UV test, so materials without UV parameters get the direction as
            // well. Materials behind the matching one are not reached for this channel.
            if (Zodiv::PRendering::FindShaderParameter(material->m_effectVariant, "vecEyeDir") != nullptr) {
                float direction[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                GetDirectionToPlayer(direction);
                SetMaterialParameter(material, "vecEyeDir", direction);
            }
            if (!HasUvAnimationParameters(material)) continue;
            const char* own = FindTextureAssetName(lookupCluster, GetMaterialTexture(material), m_swapTable);
            if (own == nullptr || std::strcmp(own, name) != 0) continue;
            // A material takes one channel at most, across all clips. With two channels for the
            // same texture and materials A and B both using it, the first goes to A and the second
            // to B; with A alone, the second stays unbound.
            if (Contains(reinterpret_cast<void* const*>(m_boundMaterials), m_boundMaterialCount, material)) continue;
            // The two lists are parallel: entry i of one belongs to entry i of the other, and both
            // counts rise together. When 64 pairs are reached the whole call ends, since no later
            // channel could be stored either.
            if (m_boundChannelCount >= MAX_BOUND || m_boundMaterialCount >= MAX_BOUND) return;
            m_boundChannels[m_boundChannelCount++] = channel;
            m_boundMaterials[m_boundMaterialCount++] = material;
            // Same member, this material: the name is copied before the target takes it anew.
            const std::string member = channel->getTargetName() != nullptr ? channel->getTargetName() : "";
            channel->setShaderParameterTarget(material, member.c_str(), channel->getTargetIndex());
            break;
        }
    }
}

void CMaterialAnim::Setup(Zodiv::PCluster* defaultCluster, Zodiv::PCluster* clipCluster, Zodiv::PCluster* lookupCluster,
                          const Zodiv::PArray<Zodiv::PCluster*>* extraClusters, CMaterialSwapTable* swapTable,
                          bool useLookupCluster) {
    Zodiv::PCluster* cluster = useLookupCluster ? lookupCluster : defaultCluster;
    if (cluster == nullptr) return;
    // The source clips are gathered before any copy is made, so the walk cannot pick up copies
    // when the clip cluster is also the animation cluster.
    PAnimationClip* clips[MATERIAL_ANIM_CLIP_NUM] = {};
    int32_t clipCount = 0;
    int32_t found = 0;
    ForEachInstance(clipCluster, Zodiv::GetTypeDescriptor<PAnimationClip>(), [&](Zodiv::PBase* base) {
        if (clipCount < MATERIAL_ANIM_CLIP_NUM) clips[clipCount++] = AsClass<PAnimationClip>(base);
        // Counts the clips that no longer fit as well: with 70 clips, the first 64 are kept and
        // the message shows 70.
        ++found;
        return true;
    });
    if (found == 0) return;
    if (found >= MATERIAL_ANIM_CLIP_NUM) {
        Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "..\\zodiv\\graphic\\cmaterial(529): \ni_clip_cnt : %d >= MATERIAL_ANIM_CLIP_NUM\n",
                        found);
    }
    // Stored only once there is a clip to play; the destructor uses this pointer to unregister.
    m_cluster = cluster;
    m_swapTable = swapTable;
    const Zodiv::PClassDescriptor* instanceClass = Zodiv::GetTypeDescriptor<PMeshInstance>();
    for (int32_t k = 0; k < clipCount; ++k) {
        PAnimationSet* set = MakeInCluster<PAnimationSet>(*cluster);
        PAnimationClip* copy = CloneAnimationClip(cluster, clips[k]);
        m_animationSets[k] = set;
        // A clip that cannot be set up is skipped here and below, and the remaining clips still
        // get their turn.
        if (set == nullptr || copy == nullptr) continue;
        ForEachInstance(cluster, instanceClass, [&](Zodiv::PBase* base) {
            PMeshInstance* instance = AsClass<PMeshInstance>(base);
            BindChannels(lookupCluster, instance, copy);
            // The extra clusters come second, so they only serve channels that the lookup cluster
            // left unbound for this instance.
            if (extraClusters != nullptr) {
                for (uint32_t e = 0; e < extraClusters->getCount(); ++e) BindChannels((*extraClusters)[e], instance, copy);
            }
            return true;
        });
        // By now the channels have their final targets, so the set is compiled against the
        // materials of this cluster's instances.
        if (set->appendAnimation(copy) != Zodiv::PE_NOERR || set->compile(cluster) != Zodiv::PE_NOERR) continue;
        auto* entity = MakeInCluster<Zodiv::PEntity>(*cluster);
        auto* instances = MakeInCluster<Zodiv::PInstancesComponent>(*cluster);
        void* made = cluster->createInstances(1, Zodiv::GetTypeDescriptor<CSimpleAnimComponent>(), 0);
        auto* animation = made != nullptr ? static_cast<CSimpleAnimComponent*>(static_cast<Zodiv::PBase*>(made)) : nullptr;
        if (entity == nullptr || instances == nullptr || animation == nullptr) continue;
        entity->addComponent(instances);
        entity->addComponent(animation);
        // Every mesh instance of the cluster is added, whether or not one of its materials was
        // bound.
        ForEachInstance(cluster, instanceClass, [&](Zodiv::PBase* base) {
            Zodiv::PTypedObject object;
            object.m_object = base;
            object.m_classDescriptor = Zodiv::GetTypeDescriptor<PMeshInstance>();
            instances->addInstance(object);
            return true;
        });
        animation->setAnimationSet(set);
        // The set was newly made and has had one clip appended, so index 0 is this copy.
        animation->PlayLooping(set->getAnimationClip(0));
    }
    RegisterMaterialAnimCluster(cluster);
}

}  // namespace vor::zodiv
