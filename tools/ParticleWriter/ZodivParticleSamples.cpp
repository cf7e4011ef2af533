// The sample clusters of particles.
#include "ZodivParticleSamples.h"

#include <cstring>

#include "Particle/ZodivParticleBudget.h"
#include "Particle/ZodivParticleSimulation.h"
#include "Serialization/ZodivAssetReference.h"
#include "ZodivMeshWriter.h"
#include "ZodivParticleWriter.h"

namespace zodivtools {

using namespace Zodiv;
using namespace Zodiv::PParticle;

namespace {

// Makes a state block holding a single object of class c, or returns null if the class array
// cannot grow. The caller owns the block and gives it back with PStateObjects::Free.
PStateObjects* Block(PClassDescriptor* c) {
    PArray<PClassDescriptor*, 8> classes;
    if (classes.resize(1) != PE_NOERR) return nullptr;
    classes[0] = c;
    return PStateObjects::Create(nullptr, classes);
}

}  // namespace

// Adds the objects in the order in which they need each other's list numbers: mesh, state blocks,
// process header, emitter, instance, budget block. The first failure stays in result and holds
// back the Add calls behind it, and the file is written only if all went well. Each spoilt form
// changes its own spot on the way.
PResult WriteParticleCluster(std::vector<uint8_t>& file, bool otherByteOrder, PParticleSpoilt spoilt) {
    PMeshClusterWriter meshes(otherByteOrder);
    PMeshSource quad;
    quad.m_segments.resize(1);
    for (const float x : {0.0f, 1.0f})
        for (const float y : {0.0f, 1.0f}) {
            PMeshSource::Vertex vertex = {};
            vertex.m_position[0] = x;
            vertex.m_position[1] = y;
            vertex.m_normal[2] = 1;
            quad.m_segments[0].m_vertices.push_back(vertex);
        }
    // The loops give the corners (0,0), (0,1), (1,0) and (1,1), so the two triangles share the
    // edge between corners 1 and 2 and wind the same way.
    quad.m_segments[0].m_indices = {0, 1, 2, 2, 1, 3};
    uint32_t meshList = 0;
    PResult result = meshes.addMesh(quad, &meshList);
    // A reference to the mesh writer's own cluster, so that mesh and particles end up in the same
    // file.
    PClusterWriter& writer = meshes.writer();

    PStateObjects* emission = Block(GetTypeDescriptor<PEmitAtRateState>());
    PStateObjects* update = Block(GetTypeDescriptor<PMoveAndAgeState>());
    PStateObjects* generator = Block(GetTypeDescriptor<PCameraFacingQuadsState>());
    if (!emission || !update || !generator) result = PE_OUT_OF_MEMORY;
    uint32_t emissionList = 0, updateList = 0, generatorList = 0, ownEmission = 0, ownUpdate = 0, processList = 0;
    if (result == PE_NOERR) {
        // The values are set in the live objects, because AddStateObjects stores the block's bytes
        // as they stand.
        auto* emit = static_cast<PEmitAtRateState*>(emission->getObjectAsBase(0));
        emit->m_velocity[0] = 1.5f;
        emit->m_lifetime = 3;
        emit->m_seed = 77;
        static_cast<PMoveAndAgeState*>(update->getObjectAsBase(0))->m_acceleration[1] = -9.5f;
        static_cast<PCameraFacingQuadsState*>(generator->getObjectAsBase(0))->m_scale = 2;
        // Only the emitter's emission block takes the spoilt forms. They add 64 bytes to the
        // claimed size, put the first entry's offset at 0x10000, or push the entries 4 bytes back.
        result = AddStateObjects(writer, *emission, &emissionList, spoilt == PParticleSpoilt::StateObjectsSize ? 64 : 0,
                                 spoilt == PParticleSpoilt::StateObjectsOffset ? 0x10000 : 0,
                                 spoilt == PParticleSpoilt::StateObjectEntriesMisaligned ? 4 : 0);
    }
    if (result == PE_NOERR) result = AddStateObjects(writer, *update, &updateList);
    if (result == PE_NOERR) result = AddStateObjects(writer, *generator, &generatorList);
    // The same two blocks are stored a second time, which gives the instance states apart from the
    // emitter's.
    if (result == PE_NOERR) result = AddStateObjects(writer, *emission, &ownEmission);
    if (result == PE_NOERR) result = AddStateObjects(writer, *update, &ownUpdate);
    PStateObjects::Free(emission);
    PStateObjects::Free(update);
    PStateObjects::Free(generator);

    if (result == PE_NOERR) {
        // Room for the 32-byte header, two update operations and one emission operation of 32
        // bytes each, since the operations are reached as memory right behind the header.
        alignas(16) uint8_t bytes[32 * 4] = {};
        auto* header = new (bytes) PParticleProcessHeader();
        header->m_updateOperationCount = 2;
        header->m_emissionOperationCount = 1;
        // The stride of 80 and the capacity of 64 come back below as the budget's stride, the
        // emitter's system size and the portion's size; change them together.
        header->m_stride = 80;
        header->m_capacity = 64;
        header->m_updateStateSize = 16;
        for (uint32_t k = 0; k < 2; ++k) {
            auto* op = new (header->updateOperations() + k) PParticleProcessUpdateOperation();
            // A live pointer for now; AddProcessHeader clears it in its copy and stores the type
            // by name.
            op->m_type = &GetMoveAndAge();
            op->m_stateOffset = 16 * k;
            op->m_offsets[0] = uint8_t(k);
        }
        auto* op = new (header->emissionOperations()) PParticleProcessEmissionOperation();
        op->m_type = &GetEmitAtRate();
        op->m_elfEntry = 12;
        result = AddProcessHeader(writer, *header, &processList);
        if (spoilt == PParticleSpoilt::ProcessHeaderCount) {
            // The same header claiming a third update operation it does not carry.
            header->m_updateOperationCount = 3;
            // Added next to the sound header, not in its place. It bypasses AddProcessHeader,
            // which takes the number of children from the counts; here 64 bytes carry two
            // operations while the header says three.
            PParticleProcessHeader claimed;
            std::memcpy(static_cast<void*>(&claimed), header, sizeof(claimed));
            const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PParticleProcessHeader>(), &claimed, 1);
            result = writer.setHeaderChildren(list, bytes + 32, 64,
                                              {{GetTypeDescriptor<PParticleProcessUpdateOperation>(), 0, 2}});
        }
    }

    PEmitterSource source;
    source.m_meshList = meshList;
    source.m_streams = {{"Vertex", 0, 2}, {"Normal", 12, 2}};
    // The segment then claims 2 + 1 = 3 streams over a list of two.
    if (spoilt == PParticleSpoilt::EmitterStreamsPastList) source.m_extraSegmentStreams = 1;
    if (spoilt == PParticleSpoilt::EmitterFirstStreamInsideBlock) source.m_streams[0].m_offset = 4;
    // The vertices for all 64 particles of the system, so this count follows m_particleSystemSize.
    source.m_elementCount = 64 * PCameraFacingQuads::VERTICES_PER_PARTICLE;
    source.m_particleSystemSize = 64;
    source.m_emissionRate = 30;
    source.m_elements = {"PositionVelocityLifetime", "Size", "Color"};
    source.m_emissions = {{"EmitAtRate", 0}};
    source.m_updates = {{"MoveAndAge", 0}};
    source.m_geomGens = {{"CameraFacingQuads", 0}};
    source.m_vertsOutPerIn =
        spoilt == PParticleSpoilt::EmitterVerticesPerParticle ? 1 : PCameraFacingQuads::VERTICES_PER_PARTICLE;
    // Signed, because AddEmitter takes a negative number as no state.
    source.m_emissionState = int32_t(emissionList);
    source.m_updateState = int32_t(updateList);
    source.m_geomGenState = int32_t(generatorList);
    uint32_t emitterList = 0, instanceList = 0;
    if (result == PE_NOERR) result = AddEmitter(writer, source, &emitterList);
    // The instance has its own rate, 45 against the emitter's 30, and its own state lists.
    if (result == PE_NOERR)
        result = AddEmitterInstance(writer, emitterList, meshList, 45, int32_t(ownEmission), int32_t(ownUpdate),
                                    &instanceList);
    PBudgetSource budget;
    // Within the stride of 80 the offsets leave 48 bytes for the first element and 16 each for the
    // other two.
    budget.m_elements = {{"PositionVelocityLifetime", 0}, {"Size", 48}, {"Color", 64}};
    budget.m_stride = 80;
    budget.m_alignment = 16;
    budget.m_portions = {{instanceList, 64}};
    if (spoilt == PParticleSpoilt::BudgetPortionsOnly) budget.m_links = PBudgetSource::Links::PortionsOnly;
    if (spoilt == PParticleSpoilt::BudgetInstancesOnly) budget.m_links = PBudgetSource::Links::InstancesOnly;
    // Only a prefix: AddBudgetBlock appends the portion's number, here giving "particles#budget
    // instance 0".
    if (spoilt == PParticleSpoilt::BudgetPortionImportsInstance ||
        spoilt == PParticleSpoilt::BudgetPortionImportsInstanceOnly)
        budget.m_importedIds = "particles#budget instance ";
    if (spoilt == PParticleSpoilt::BudgetPortionImportsInstanceOnly) budget.m_links = PBudgetSource::Links::PortionsOnly;
    // This form adds no budget block at all. The instance's pointer goes through import 0, the
    // only record of the list made here, whose id names the block.
    if (spoilt == PParticleSpoilt::InstanceImportsBlock) {
        PAssetReferenceImport import;
        const uint32_t imports = writer.addInstanceList(GetTypeDescriptor<PAssetReferenceImport>(), &import, 1);
        const char id[] = "particles#block";
        if (result == PE_NOERR) result = writer.addArray(imports, 0, "m_id.m_buffer", id, sizeof(id), sizeof(id));
        if (result == PE_NOERR)
            result =
                writer.addUserFixupPointer(imports, 0, "m_targetAssetType", GetTypeDescriptor<PParticleBudgetBlock>());
        if (result == PE_NOERR) result = writer.addImportPointer(instanceList, 0, "m_budgetBlock", 0);
    } else if (result == PE_NOERR) {
        result = AddBudgetBlock(writer, budget, nullptr);
    }
    if (result == PE_NOERR) result = meshes.write(file);
    return result;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> ParticleSampleFiles() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    const std::pair<PParticleSpoilt, const char*> forms[] = {
        {PParticleSpoilt::None, "particles"},
        {PParticleSpoilt::StateObjectsOffset, "particles_entry_outside"},
        {PParticleSpoilt::BudgetPortionsOnly, "particles_budget_portions_only"},
        {PParticleSpoilt::BudgetInstancesOnly, "particles_budget_instances_only"},
        {PParticleSpoilt::EmitterStreamsPastList, "particles_emitter_streams_past_list"},
        {PParticleSpoilt::EmitterFirstStreamInsideBlock, "particles_emitter_first_stream_inside_block"}};
    for (const auto& [spoilt, name] : forms)
        for (const bool swapped : {false, true}) {
            std::vector<uint8_t> file;
            // A form that cannot be written is left out without a word, so the list can be shorter
            // than 6 forms * 2 byte orders = 12, the number particle_seeds passes along with it.
            if (WriteParticleCluster(file, swapped, spoilt) != PE_NOERR) continue;
            files.emplace_back(swapped ? std::string(name) + "_swapped" : std::string(name), file);
        }
    return files;
}

}  // namespace zodivtools
