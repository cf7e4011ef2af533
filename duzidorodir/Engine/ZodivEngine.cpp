// The engine's modules and its start-up and shut-down.
//
// The module objects live here, in one object file with the code that walks
// them: a module object in an object file of its own would be dropped by the
// linker, since nothing refers to it, and objects of one file are constructed
// in the order they are defined.
#include "Engine/ZodivEngine.h"

#include <cstdlib>

#include "Animation/ZodivAnimationUtility.h"
#include "Character/ZodivCharacterUtility.h"
#include "Cloning/ZodivCloneHistory.h"
#include "DeveloperExtensions/ZodivDeveloperExtensionsUtility.h"
#include "DynamicGeometry/ZodivDynamicGeometryUtility.h"
#include "Engine/ZodivEngineD3D11Resources.h"
#include "Game/ZodivGameUtility.h"
#include "Gameplay/ZodivGameplayUtility.h"
#include "Gameplay/ZodivSpawner.h"
#include "Geometry/ZodivGeometryUtility.h"
#include "Particle/ZodivParticleClasses.h"
#include "Inputs/ZodivInputsUtility.h"
#include "LOD/ZodivLODUtility.h"
#include "Occluders/ZodivOccludersUtility.h"
#include "Physics/ZodivPhysicsUtility.h"
#include "PostProcessing/ZodivPostProcessingUtility.h"
#include "Rendering/ZodivRenderingUtility.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivEntityComponents.h"
#include "Scene/ZodivSceneUtility.h"
#include "Scene/ZodivWorld.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScriptingUtility.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationUtility.h"
#include "Sprite/ZodivSpriteCollection.h"
#include "Sprite/ZodivTextureAtlas.h"
#include "Text/ZodivTextUtility.h"
#include "Video/ZodivVideoUtility.h"
#include "ZodivClassDescriptor.h"
#include "ZodivClassDescriptorDynamic.h"
#include "ZodivNamespace.h"
#include "ZodivRandom.h"
#include "ZodivReflect.h"
#include "ZodivThread.h"
#include "ZodivThreadPool.h"
#include "ZodivTimer.h"
#include "ZodivTimerReflect.h"
#include "ZodivTypedObject.h"
#include "ZodivUtility.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv {
namespace {

// Each module becomes the list head as it is constructed, so start-up and
// shut-down visit them from the last to the first.
PPhysics::PUtilityPhysics s_physics;
PCharacter::PUtilityCharacter s_character;
PPostProcessing::PUtilityPostProcessing s_postProcessing;
PAnimation::PUtilityAnimation s_animation;
PSerialization::PUtilitySerialization s_serialization;
PGeometry::PUtilityGeometry s_geometry;
PRendering::PUtilityRendering s_rendering;
PGameplay::PUtilityGameplay s_gameplay;
PScene::PUtilityScene s_scene;
POccluderGeometry::PUtilityOccluderGeometry s_occluderGeometry;
PLOD::PUtilityLOD s_lod;
PText::PUtilityText s_text;
PVideo::PUtilityVideo s_video;
PDynamicGeometry::PUtilityDynamicGeometry s_dynamicGeometry;
PScripting::PUtilityScripting s_scripting;
PInputs::PUtilityInputs s_inputs;
PGame::PUtilityGame s_game;
PDeveloperExtensions::PUtilityDeveloperExtensions s_developerExtensions;

bool s_engineInitialized = false;
bool s_exitHandlerRegistered = false;

// The core classes' members, parents first. PBase has no members of its
// own: it only joins the global namespace, ahead of every other class.
void RegisterCoreClasses() {
    GetTypeDescriptor<PBase>()->completeRegistration();
    PClassDescriptor* const classes[] = {
        GetTypeDescriptor<PNamespace>(),
        GetTypeDescriptor<PClassMember>(),
        GetTypeDescriptor<PClassDataMemberDynamic>(),
        GetTypeDescriptor<PClassDescriptor>(),
        GetTypeDescriptor<PClassDescriptorDynamic>(),
        GetTypeDescriptor<PCluster>(),
        GetTypeDescriptor<PWorld>(),
        GetTypeDescriptor<PEntity>(),
        GetTypeDescriptor<PComponent>(),
        GetTypeDescriptor<PWorldMatrix>(),
        GetTypeDescriptor<PCamera>(),
        GetTypeDescriptor<PCameraProjection>(),
        GetTypeDescriptor<PCameraPerspective>(),
        GetTypeDescriptor<PCameraOrthographic>(),
        GetTypeDescriptor<PString>(),
        GetTypeDescriptor<PAssetReference>(),
        GetTypeDescriptor<PAssetReferenceImport>(),
        GetTypeDescriptor<PTypedObject>(),
        GetTypeDescriptor<PClusterDependencyList>(),
        GetTypeDescriptor<PInstancesComponent>(),
        GetTypeDescriptor<PNameComponent>(),
        GetTypeDescriptor<PRandom::PRandomGenerator>(),
    };
    for (PClassDescriptor* descriptor : classes) descriptor->registerMembers();
}

PResult InitializeModules() {
    for (PUtility* module = PUtility::GetFirst(); module != nullptr; module = module->getNext()) {
        const PResult result = module->initialize();
        if (result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

void TerminateModules() {
    for (PUtility* module = PUtility::GetFirst(); module != nullptr; module = module->getNext()) {
        module->terminate();
    }
}

void TerminateEngineAtExit() { TerminateEngine(); }

}  // namespace

PResult InitializeEngine() {
    if (s_engineInitialized) return PE_NOERR;

    // Already initialised is no reason to stop.
    GetAssetRegistryLock().initialise();

    RegisterCoreClasses();
    // The value types: the clock, then the vectors and matrices.
    GetTypeDescriptor<PTimer>()->registerMembers();
    RegisterVectormathTypes();

    PGameplay::PUtilityGameplay::SetSpawnerClass(GetTypeDescriptor<PGameplay::PSpawner>());
    PResult result = InitializeModules();
    if (result != PE_NOERR) return result;
    // The particle and sprite classes have no module of their own; they follow
    // the dynamic geometry's and the renderer's.
    PParticle::RegisterParticleClasses();
    PSprite::RegisterSpriteCollectionClasses();
    PSprite::RegisterTextureAtlasClasses();
    // Nor have the cloning classes; they follow the gameplay classes.
    PCloning::RegisterCloningClasses();
    result = RegisterD3D11Platform();
    if (result != PE_NOERR) return result;

    result = PTimer::Start();
    if (result != PE_NOERR) return result;
    PTimer::SetStartTime(PTimer::GetSystemTime());

    SetWorkerThreadScratchSize(0x40000);
    SetWorkerThreadStackSize(0x8000);
    SetThreadPoolJobCapacity(2048);
    result = PThreadPool::GetInstance()->initialize();
    if (result != PE_NOERR) return result;

    RegisterBasicTypes();
    PType::registerType(GetTypeDescriptor<PBase>());

    PNamespace::GetGlobalNamespace()->initialise();
    result = PClassDescriptor::AssignClassIds();
    if (result != PE_NOERR) return result;

    if (!s_exitHandlerRegistered) s_exitHandlerRegistered = std::atexit(TerminateEngineAtExit) == 0;
    s_engineInitialized = true;
    return PE_NOERR;
}

void TerminateEngine() {
    if (!s_engineInitialized) return;
    TerminateModules();
    UnregisterD3D11Platform();
    PTimer::EndPeriod();
    PThreadPool::GetInstance()->terminate();
    PNamespace::GetGlobalNamespace()->terminate();
    GetAssetRegistryLock().destroy();
    s_engineInitialized = false;
}

}  // namespace Zodiv
