// The object cloners: what each copies and what keeps its default, world
// matrices through the record and the history, receivers listed once, spline
// points, materials and material sets under the filter, and the emitter
// instance cloner's refusals.
#include <cstring>

#include "Cloning/ZodivCloneHistory.h"
#include "Cloning/ZodivObjectCloners.h"
#include "CloningTestSupport.h"
#include "Gameplay/ZodivLocator.h"
#include "Gameplay/ZodivSpline.h"
#include "Gameplay/ZodivTrigger.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "Particle/ZodivEmitter.h"
#include "Particle/ZodivEmitterInstance.h"
#include "Particle/ZodivParticleElements.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Scene/ZodivCamera.h"
#include "Serialization/ZodivAssetReference.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PCloning;
using PRendering::PLight;
using PRendering::PMaterial;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using cloningtest::Make;

using ObjectCloners = cloningtest::CloningTest;

// The matrix is made in the given cluster, and only x varies. Callers use a distinct x where
// matrices must be told apart, so the first translation component alone shows whose values a clone
// received.
PWorldMatrix* ClonersPlaced(PCluster& cluster, float x) {
    auto* matrix = Make<PWorldMatrix>(cluster);
    matrix->setMatrix(Matrix4::translation(Vector3(x, 2, 3)));
    return matrix;
}

// CloneLight reports through the record: it fills in the clone and both world matrices. The same
// history then serves a second call, which must find the earlier clone instead of making another.
TEST_F(ObjectCloners, LightCopiesEveryMemberAndGetsTheSourceMatrixValues) {
    PCluster cluster;
    auto* light = Make<PLight>(cluster);
    light->m_localToWorldMatrix = ClonersPlaced(cluster, 5);
    light->m_intensity = 3.5f;
    light->m_outerRange = 40.0f;
    light->m_scatteringIntensity = 0.25f;
    light->m_shadowCaster = reinterpret_cast<PRendering::PShadowCaster*>(light);  // any pointer: shared as it is
    PCloneHistory history;
    PObjectCloneRecord record;
    // The record arrives with no clone and no matrix set, so the cloner has to supply both itself.
    ASSERT_EQ(CloneLight(nullptr, light, &cluster, &record, &history), PE_NOERR);
    auto* clone = static_cast<PLight*>(record.m_clone);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, light);
    EXPECT_EQ(clone->m_intensity, 3.5f);
    EXPECT_EQ(clone->m_outerRange, 40.0f);
    EXPECT_EQ(clone->m_scatteringIntensity, 0.25f);
    EXPECT_EQ(clone->m_shadowCaster, light->m_shadowCaster);
    EXPECT_EQ(clone->m_lightType, light->m_lightType);
    // Two checks belong together here: the pointers differ, yet the translation is still 5. The
    // clone therefore has a matrix of its own holding the source's values, and moving one light
    // leaves the other in place.
    ASSERT_NE(clone->m_localToWorldMatrix, light->m_localToWorldMatrix);
    EXPECT_EQ(clone->m_localToWorldMatrix->getMatrix4().getTranslation()[0], 5.0f);
    EXPECT_EQ(record.m_cloneWorldMatrix, clone->m_localToWorldMatrix);
    EXPECT_EQ(record.m_sourceWorldMatrix, light->m_localToWorldMatrix);
    // Light and matrix remembered; a second clone through the history is the same object.
    EXPECT_EQ(history.findClone(light), clone);
    EXPECT_EQ(history.findClone(light->m_localToWorldMatrix), clone->m_localToWorldMatrix);
    // A fresh record, so the clone and matrix it ends up with can only have come from the history.
    PObjectCloneRecord again;
    ASSERT_EQ(CloneLight(nullptr, light, &cluster, &again, &history), PE_NOERR);
    EXPECT_EQ(again.m_clone, clone);
    EXPECT_EQ(again.m_cloneWorldMatrix, clone->m_localToWorldMatrix);
}

TEST_F(ObjectCloners, CamerasCopyTheirProjections) {
    PCluster cluster;
    auto* perspective = Make<PCameraPerspective>(cluster);
    perspective->m_FOV = 1.25f;
    auto* orthographic = Make<PCameraOrthographic>(cluster);
    orthographic->m_height = 12.0f;
    PObjectCloneRecord a, b;
    // The last argument is the history. Passing null is allowed, and the clone is then reported
    // through the record alone.
    ASSERT_EQ(ClonePerspectiveCamera(nullptr, perspective, &cluster, &a, nullptr), PE_NOERR);
    ASSERT_EQ(CloneOrthographicCamera(nullptr, orthographic, &cluster, &b, nullptr), PE_NOERR);
    EXPECT_EQ(static_cast<PCameraPerspective*>(a.m_clone)->m_FOV, 1.25f);
    EXPECT_EQ(static_cast<PCameraOrthographic*>(b.m_clone)->m_height, 12.0f);
}

// The locator is given no matrix. The clone still gets one, with translation 0, while the record's
// source matrix stays null, so code reading the record must allow for a clone matrix without a
// source matrix.
TEST_F(ObjectCloners, ASourceWithoutMatrixGetsAnIdentityMatrixOfItsOwn) {
    PCluster cluster;
    auto* locator = Make<PGameplay::PLocator>(cluster);
    ASSERT_EQ(locator->setName("spawn"), PE_NOERR);
    locator->m_shapeType = &PGameplay::GetPlaneShapeType();
    PCloneHistory history;
    PObjectCloneRecord record;
    ASSERT_EQ(CloneLocator(nullptr, locator, &cluster, &record, &history), PE_NOERR);
    auto* clone = static_cast<PGameplay::PLocator*>(record.m_clone);
    ASSERT_NE(clone->m_localToWorldMatrix, nullptr);
    EXPECT_EQ(clone->m_localToWorldMatrix->getMatrix4().getTranslation()[0], 0.0f);
    EXPECT_EQ(record.m_sourceWorldMatrix, nullptr);
    EXPECT_STREQ(clone->getName(), "spawn");
    // Equal text at a different address: the clone holds its own copy of the name. A shared
    // pointer would pass the text check above and fail here. The shape type below is the opposite
    // case, shared by address.
    EXPECT_NE(clone->getName(), locator->getName());
    EXPECT_EQ(clone->m_shapeType, &PGameplay::GetPlaneShapeType());
    // Only the locator is remembered: nothing for the null matrix.
    EXPECT_EQ(history.getRecordCount(), reinterpret_cast<void*>(1));
}

TEST_F(ObjectCloners, ClonesOfOneRecordMatrixShareItWithTheSourceValues) {
    PCluster cluster;
    auto* shared = Make<PWorldMatrix>(cluster);
    auto* first = Make<PLight>(cluster);
    auto* second = Make<PLight>(cluster);
    first->m_localToWorldMatrix = ClonersPlaced(cluster, 1);
    second->m_localToWorldMatrix = ClonersPlaced(cluster, 9);
    PObjectCloneRecord a, b;
    // A matrix already present in the record is used as the clone's matrix instead of a new one,
    // so both lights end up attached to the same object.
    a.m_cloneWorldMatrix = b.m_cloneWorldMatrix = shared;
    ASSERT_EQ(CloneLight(nullptr, first, &cluster, &a, nullptr), PE_NOERR);
    // Checked before the second clone is made, because that call writes x = 9 over this 1.
    EXPECT_EQ(shared->getMatrix4().getTranslation()[0], 1.0f);
    ASSERT_EQ(CloneLight(nullptr, second, &cluster, &b, nullptr), PE_NOERR);
    EXPECT_EQ(static_cast<PLight*>(a.m_clone)->m_localToWorldMatrix, shared);
    EXPECT_EQ(static_cast<PLight*>(b.m_clone)->m_localToWorldMatrix, shared);
    EXPECT_EQ(shared->getMatrix4().getTranslation()[0], 9.0f);  // overwritten by each clone
    // An object handed in is cloned into.
    PLight given;
    // Only the clone is preset here. The record must come back still pointing at the given object,
    // with no replacement allocated.
    PObjectCloneRecord into;
    into.m_clone = &given;
    ASSERT_EQ(CloneLight(nullptr, first, &cluster, &into, nullptr), PE_NOERR);
    EXPECT_EQ(into.m_clone, &given);
}

TEST_F(ObjectCloners, TriggerReceiversAreListedOnceAndTheRestKeepsDefaults) {
    using PGameplay::PTriggerReceiverComponent;
    // Made-up addresses: the test needs only two distinct values. Cloning has to treat receivers
    // as plain pointers to compare and store, since reading through one of these would fault.
    auto* a = reinterpret_cast<PTriggerReceiverComponent*>(uintptr_t(0x1000));
    auto* b = reinterpret_cast<PTriggerReceiverComponent*>(uintptr_t(0x2000));
    struct Row {
        const char* name;
        std::vector<PTriggerReceiverComponent*> receivers;
        std::vector<PTriggerReceiverComponent*> expected;
    };
    // Each receiver is appended unless already listed, and a listed null is a hole that the next
    // new receiver takes. For {a, null, b} the list grows to {a, null}, then b replaces the null,
    // giving {a, b}. For {null, null, a} the second null is a duplicate and a fills the hole,
    // giving {a}. A trailing null has no successor to replace it, so it stays.
    const Row rows[] = {
        {"one receiver twice", {a, a}, {a}},
        {"a null fills the next hole", {a, nullptr, b}, {a, b}},
        {"a null with a null listed, then a receiver in its hole", {nullptr, nullptr, a}, {a}},
        {"a trailing null is appended", {a, nullptr}, {a, nullptr}},
        {"none", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PCluster cluster;
        auto* trigger = Make<PGameplay::PTrigger>(cluster);
        trigger->m_localToWorldMatrix = ClonersPlaced(cluster, 1);
        // Set to false on the source so that a copied flag would show: the clone is expected to
        // come out enabled.
        trigger->m_enabled = false;
        for (PTriggerReceiverComponent* r : row.receivers) ASSERT_EQ(trigger->m_triggerReceivers.append(r), PE_NOERR);
        PCloneHistory history;
        PObjectCloneRecord record;
        ASSERT_EQ(CloneTrigger(nullptr, trigger, &cluster, &record), PE_NOERR);
        auto* clone = static_cast<PGameplay::PTrigger*>(record.m_clone);
        // Copied into a vector so that one comparison covers length, order and content.
        std::vector<PTriggerReceiverComponent*> listed(clone->m_triggerReceivers.begin(),
                                                       clone->m_triggerReceivers.end());
        EXPECT_EQ(listed, row.expected);
        EXPECT_TRUE(clone->m_enabled);
        EXPECT_EQ(clone->m_type, PGameplay::PTrigger().m_type);
        EXPECT_EQ(history.findClone(trigger), nullptr);
    }
}

TEST_F(ObjectCloners, SplineTakesThePointsAndKeepsTheDefaultShape) {
    PCluster cluster;
    auto* spline = Make<PGameplay::PSpline>(cluster);
    ASSERT_EQ(spline->m_controlPoints.resize(3), PE_NOERR);
    // Each component grows at its own rate, so point 2 is (2, 4, 6) and a mix-up of y and z would
    // be caught.
    for (uint32_t i = 0; i < 3; ++i) spline->m_controlPoints[i] = Vector3(float(i), float(i * 2), float(i * 3));
    // The source gets three eulers so that the count of 0 expected in the clone means they were
    // left out, not that there were none to copy.
    ASSERT_EQ(spline->m_eulers.resize(3), PE_NOERR);
    spline->m_isLoop = true;
    spline->m_tension = 0.75f;
    PObjectCloneRecord record;
    ASSERT_EQ(CloneSpline(nullptr, spline, &cluster, &record, nullptr), PE_NOERR);
    auto* clone = static_cast<PGameplay::PSpline*>(record.m_clone);
    ASSERT_EQ(clone->m_controlPoints.getCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(clone->m_controlPoints[i].getY(), float(i * 2));
        EXPECT_EQ(clone->m_controlPoints[i].getZ(), float(i * 3));
    }
    // The shape settings are compared with a default-built spline rather than with literals, so
    // the test still holds if the defaults change.
    const PGameplay::PSpline defaults;
    EXPECT_EQ(clone->m_isLoop, defaults.m_isLoop);
    EXPECT_EQ(clone->m_tension, defaults.m_tension);
    EXPECT_EQ(clone->m_eulers.getCount(), 0u);
}

// A variant whose materials carry 16 bytes of values behind the header, one
// float4 parameter: a clone copies values through their definitions.
struct ClonersVariant {
    // The buffer size counts the header as well as the values, and the parameter's offset equals
    // the header size. With 16 bytes the values run from header to header + 16, which is exactly
    // the end of the buffer.
    explicit ClonersVariant(uint16_t bytes = 16) : m_variant(nullptr) {
        const uint16_t header = uint16_t(GetTypeDescriptor<PRendering::PParameterBuffer>()->m_size);
        m_variant.m_tweakableParameterBufferSize = uint16_t(header + bytes);
        m_definition.m_name.assign("values");
        m_definition.m_parameterType = 64;
        m_definition.m_dataType = 3;
        m_definition.m_bufferLoc.m_offset = header;
        m_definition.m_bufferLoc.m_size = bytes;
        // The array holds one element that it doesn't own: it points at the m_definition member.
        // The object must therefore stay where it was built for as long as the variant is in use.
        m_variant.m_tweakableShaderParameterDefinitions.setArray(&m_definition, 1 | PARRAY_NOT_OWNED);
    }
    // Detaches the array before the members are destroyed, so the variant's own destructor no
    // longer sees a pointer to m_definition.
    ~ClonersVariant() { m_variant.m_tweakableShaderParameterDefinitions.setArray(nullptr, 0); }
    // Steps over the header in bytes and returns a pointer into the material's own buffer, so
    // writing through it changes the material. Only as many bytes may be touched as the variant
    // was built with, 16 by default.
    static uint8_t* Values(PMaterial* material) {
        return reinterpret_cast<uint8_t*>(material->m_parameterBuffer) +
               GetTypeDescriptor<PRendering::PParameterBuffer>()->m_size;
    }
    // Declared before m_variant, which points at it. Members are destroyed in reverse order, so
    // the definition outlives the variant.
    PRendering::PShaderParameterDefinition m_definition;
    PRendering::PEffectVariant m_variant;
};

TEST_F(ObjectCloners, MaterialCopiesValuesAndRemap) {
    PCluster cluster;
    ClonersVariant variant;
    PMaterial* source = variant.m_variant.createMaterial(&cluster);
    ASSERT_NE(source, nullptr);
    // Writes 1 to 16: no byte is zero and no two are equal, so bytes left unset, shifted or
    // swapped in the clone would fail the comparison.
    for (uint8_t i = 0; i < 16; ++i) ClonersVariant::Values(source)[i] = uint8_t(i + 1);
    // Used as an address only. The remap is expected to carry the pointer over unchanged, so
    // nothing needs to stand behind it.
    auto* pass = reinterpret_cast<PRendering::PSceneRenderPassType*>(source);
    source->setSceneRenderPassRemap(pass, nullptr);
    PMaterial* clone = nullptr;
    PCloneHistory history;
    ASSERT_EQ(CloneMaterial(nullptr, source, &cluster, &clone, &history), PE_NOERR);
    ASSERT_NE(clone, nullptr);
    // The clone needs a buffer of its own, or changing a value on one material would change the
    // other. The effect variant, in contrast, is shared by both.
    EXPECT_NE(clone->m_parameterBuffer, source->m_parameterBuffer);
    EXPECT_EQ(clone->m_effectVariant, &variant.m_variant);
    EXPECT_EQ(std::memcmp(ClonersVariant::Values(clone), ClonersVariant::Values(source), 16), 0);
    EXPECT_EQ(clone->m_remapFrom, pass);
    EXPECT_EQ(history.findClone(source), clone);
}

// A material handed in whose buffer is smaller than the source's (another
// variant's): only what fits is copied, and the buffer keeps its own header.
TEST_F(ObjectCloners, MaterialCopyStopsAtTheSmallerBuffer) {
    PCluster cluster;
    // Both variants have the same header size, so their buffers differ only in the room for
    // values: 16 bytes against 8.
    ClonersVariant big, small(8);
    PMaterial* source = big.m_variant.createMaterial(&cluster);
    PMaterial* into = small.m_variant.createMaterial(&cluster);
    ASSERT_TRUE(source && into);
    for (uint8_t i = 0; i < 16; ++i) ClonersVariant::Values(source)[i] = uint8_t(0xA0 + i);
    // The slot is both input and output. Starting non-null, it names the material to clone into,
    // and it must still name it afterwards.
    PMaterial* slot = into;
    ASSERT_EQ(CloneMaterial(nullptr, source, &cluster, &slot, nullptr), PE_NOERR);
    EXPECT_EQ(slot, into);
    // The source holds 0xA0 to 0xAF, of which the first eight, 0xA0 to 0xA7, fit. Comparing more
    // would read past the end of the smaller buffer.
    EXPECT_EQ(std::memcmp(ClonersVariant::Values(into), ClonersVariant::Values(source), 8), 0);
    // Had the header been copied along with the values, this buffer would claim 8 bytes more than
    // it has and name the wrong variant.
    EXPECT_EQ(into->m_parameterBuffer->m_parameterBufferSize, small.m_variant.m_tweakableParameterBufferSize);
    EXPECT_EQ(into->m_parameterBuffer->m_effectVariant, &small.m_variant);
}

TEST_F(ObjectCloners, MaterialSetClonesUnnamedMaterialsSharesNamedOnesAndKeepsNulls) {
    PCluster cluster;
    ClonersVariant variant;
    PMaterial* plain = variant.m_variant.createMaterial(&cluster);
    PMaterial* named = variant.m_variant.createMaterial(&cluster);
    ClonersVariant::Values(plain)[3] = 42;
    // The reference is what makes this material a named one. It is a local that stays alive
    // through both cloning calls below.
    PAssetReference reference("ObjectClonersTest/Named", named, GetTypeDescriptor<PMaterial>());
    auto* set = Make<PGeometry::PMaterialSet>(cluster);
    ASSERT_EQ(set->m_materials.resize(3), PE_NOERR);
    set->m_materials[0] = plain;
    set->m_materials[1] = nullptr;
    set->m_materials[2] = named;
    PGeometry::PMaterialSet* clone = nullptr;
    // The last argument is the filter. With null the default rule applies: an unnamed material is
    // cloned and a named one is shared.
    ASSERT_EQ(CloneMaterialSet(nullptr, set, &cluster, &clone, nullptr, nullptr), PE_NOERR);
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->m_materials.getCount(), 3u);
    ASSERT_NE(clone->m_materials[0], nullptr);
    EXPECT_NE(clone->m_materials[0], plain);
    EXPECT_EQ(ClonersVariant::Values(clone->m_materials[0])[3], 42);
    // A null entry keeps its index instead of being dropped, so the named material is still found
    // at 2.
    EXPECT_EQ(clone->m_materials[1], nullptr);
    EXPECT_EQ(clone->m_materials[2], named);
    // A filter that shares everything shares every entry.
    PGeometry::PMaterialSet* sharing = nullptr;
    // Returning false means share, not clone. The filter replaces the default rule, so even the
    // unnamed material is now passed on by pointer.
    ASSERT_EQ(CloneMaterialSet(nullptr, set, &cluster, &sharing, nullptr, [](const PTypedObject&) { return false; }),
              PE_NOERR);
    EXPECT_EQ(sharing->m_materials[0], plain);
}

// A generator that writes a per-instance stream, so its emitter needs an instanced mesh.
struct ClonersInstancedGenerator : PParticle::PParticleGeomGenType {
    ClonersInstancedGenerator() : PParticleGeomGenType("ClonersInstanced") {
        m_outputDataTypes[0] = &PGeometry::g_renderDataTypeInstanceTransform0;
    }
    // Empty because cloning depends on the output types the generator declares, and no geometry is
    // made here.
    void generate(const PParticleGeomGenType*, const PParticle::PEmitterJobData*, void*, const uint32_t*,
                  PBase*) const override {}
};

// The emitter decides which set-up a clone goes through. A plain emitter needs a material in the
// source's set; one with the instanced generator needs a mesh with a single segment. Each row runs
// once with a prepared clone, and the refused rows run again without one.
TEST_F(ObjectCloners, EmitterInstanceRefusesMissingMeshOrMaterialAndCopiesFlagsOtherwise) {
    PGeometry::PMesh ownMesh, oneSegment, twoSegments;
    ASSERT_EQ(oneSegment.m_meshSegments.resize(1), PE_NOERR);
    ASSERT_EQ(twoSegments.m_meshSegments.resize(2), PE_NOERR);
    PParticle::PEmitter plainEmitter, instancedEmitter;
    plainEmitter.m_mesh = instancedEmitter.m_mesh = &ownMesh;
    ClonersInstancedGenerator generator;
    ASSERT_EQ(instancedEmitter.m_geomGens.resize(1), PE_NOERR);
    instancedEmitter.m_geomGens[0].m_type = &generator;
    ClonersVariant variant;
    struct Row {
        const char* name;
        bool instanced;
        PGeometry::PMesh* mesh;
        bool withMaterial;
        PResult expected;
    };
    // The two failures have different codes: a missing material or mesh gives PE_NOT_FOUND, while
    // a mesh that is there but has two segments gives PE_INVALID. The mesh rows carry no material,
    // which shows that this set-up doesn't ask for one.
    const Row rows[] = {
        {"material set-up without a material", false, &ownMesh, false, PE_NOT_FOUND},
        {"material set-up", false, &ownMesh, true, PE_NOERR},
        {"mesh set-up without a mesh", true, nullptr, false, PE_NOT_FOUND},
        {"mesh set-up with two segments", true, &twoSegments, false, PE_INVALID},
        {"mesh set-up", true, &oneSegment, false, PE_NOERR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PCluster cluster;
        PParticle::PEmitter* emitter = row.instanced ? &instancedEmitter : &plainEmitter;
        PParticle::PEmitterInstance source(emitter);
        source.m_meshInstance.m_mesh = row.mesh;
        source.m_meshInstance.m_localToWorldMatrix = ClonersPlaced(cluster, 4);
        source.m_meshInstance.m_flags = 1;
        source.m_inheritParentVelocity = true;
        if (row.withMaterial) {
            ASSERT_EQ(source.m_materialSet.m_materials.resize(1), PE_NOERR);
            source.m_materialSet.m_materials[0] = variant.m_variant.createMaterial(&cluster);
        }
        // The prepared clone is built in a one-slot instance list of the cluster, and the record
        // then hands it to the cloner to be filled in.
        PInstanceList* list = cluster.allocateInstanceList(1, GetTypeDescriptor<PParticle::PEmitterInstance>(), 0);
        PObjectCloneRecord record;
        record.m_clone = ::new (list->slot(0)) PParticle::PEmitterInstance(emitter);
        EXPECT_EQ(CloneEmitterInstance(nullptr, &source, &cluster, &record), row.expected);
        auto* clone = static_cast<PParticle::PEmitterInstance*>(record.m_clone);
        if (row.expected == PE_NOERR) {
            // Only the lowest bit is compared, as that is the one set on the source. The test
            // makes no claim about the clone's other flags.
            EXPECT_EQ(clone->m_meshInstance.m_flags & 1u, 1u);
            EXPECT_TRUE(clone->m_inheritParentVelocity);
            EXPECT_EQ(record.m_cloneWorldMatrix, clone->m_meshInstance.m_localToWorldMatrix);
            EXPECT_EQ(record.m_cloneWorldMatrix->getMatrix4().getTranslation()[0], 4.0f);
            // Bounds are optional, but where the clone has them they must not refer to a world
            // matrix.
            if (clone->m_meshInstanceBounds) {
                EXPECT_EQ(clone->m_meshInstanceBounds->m_worldMatrix, nullptr);
            }
            if (row.withMaterial) {
                // The material is shared by pointer although it has no name, unlike in
                // CloneMaterialSet, which by default would clone it.
                EXPECT_EQ(clone->m_materialSet.m_materials[0], source.m_materialSet.m_materials[0]);
            } else {
                EXPECT_EQ(clone->m_meshInstance.m_mesh, row.mesh);
            }
        } else {
            // Refused before the set-up: the record is left as it came.
            EXPECT_FALSE(clone->m_inheritParentVelocity);
            // Without a prepared clone nothing is made: no unrecorded clone or world matrix stays.
            PCluster fresh;
            // An empty record and an unused cluster, so anything allocated before the refusal
            // would show up as a clone, a matrix or an instance list.
            PObjectCloneRecord empty;
            EXPECT_EQ(CloneEmitterInstance(nullptr, &source, &fresh, &empty), row.expected);
            EXPECT_EQ(empty.m_clone, nullptr);
            EXPECT_EQ(empty.m_cloneWorldMatrix, nullptr);
            EXPECT_EQ(fresh.firstInstanceList(), nullptr);
        }
    }
}

// Without a clone in its record the cloner makes one for the source's
// emitter; a source without an emitter is refused for that, leaving nothing.
TEST_F(ObjectCloners, EmitterInstanceWithoutAPreparedCloneIsMadeForTheSourcesEmitter) {
    PGeometry::PMesh mesh;
    PParticle::PEmitter emitter;
    emitter.m_mesh = &mesh;
    ClonersVariant variant;
    PCluster cluster;
    PParticle::PEmitterInstance source(&emitter);
    source.m_meshInstance.m_localToWorldMatrix = ClonersPlaced(cluster, 2);
    ASSERT_EQ(source.m_materialSet.m_materials.resize(1), PE_NOERR);
    // The emitter has no generator and so takes the material set-up, which would refuse the source
    // without this entry.
    source.m_materialSet.m_materials[0] = variant.m_variant.createMaterial(&cluster);
    PObjectCloneRecord record;
    ASSERT_EQ(CloneEmitterInstance(nullptr, &source, &cluster, &record), PE_NOERR);
    auto* clone = static_cast<PParticle::PEmitterInstance*>(record.m_clone);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, &source);
    EXPECT_EQ(clone->getEmitter(), &emitter);
    EXPECT_EQ(clone->m_materialSet.m_materials[0], source.m_materialSet.m_materials[0]);
    EXPECT_EQ(record.m_cloneWorldMatrix->getMatrix4().getTranslation()[0], 2.0f);

    PCluster empty;
    // The emitter is held in m_dynamicMesh, so clearing it leaves a source without one. Its
    // material and matrix are still in place and the same source was cloned just before, so only
    // the missing emitter can cause the refusal.
    source.m_dynamicMesh = nullptr;
    PObjectCloneRecord refused;
    EXPECT_EQ(CloneEmitterInstance(nullptr, &source, &empty, &refused), PE_NOT_FOUND);
    EXPECT_EQ(refused.m_clone, nullptr);
    EXPECT_EQ(empty.firstInstanceList(), nullptr);
    // Put back before the source goes out of scope, so that it is destroyed with the emitter it
    // was built with.
    source.m_dynamicMesh = &emitter;
}

}  // namespace
