// Modifier networks: the code registry, the packet's child walk, networks and
// instances through clusters in both byte orders, and the refusal of networks
// whose packet breaks the rules of a compiled network.
#include <cstring>
#include <utility>
#include <vector>

#include "DynamicGeometry/ZodivDynamicGeometryUtility.h"
#include "DynamicGeometry/ZodivModifierCodes.h"
#include "DynamicGeometry/ZodivModifierNetworkDynamicMesh.h"
#include "DynamicGeometryTestSupport.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/ZodivRenderingMeshDrawContext.h"
#include "ScriptTestSupport.h"
#include "ZodivClassChildVisitor.h"
#include "ZodivClassLayout.h"
#include "ZodivDynamicGeometrySamples.h"
#include "ZodivDynamicGeometryWriter.h"
#include "ZodivMeshWriter.h"

namespace dyngeotest {
namespace {

using namespace Zodiv;
using namespace Zodiv::PDynamicGeometry;

// These tests compile small networks from text or build them by hand, write them into clusters in
// memory, load them through the engine and check the objects or the refusal text that comes out.
// Most file tests follow one path: compile a source, let a writer add packet, network and instance
// lists, spoil one thing, write, load, then look at the result or the captured output. The loaded
// cluster is shared fixture state, so loops reset it before the next load. The modifier codes live
// in a process-wide registry, so a test that takes codes out has to put them back.
class ModifierNetworks : public EngineTest {};

// Checks the registry from both sides: what it lists once the engine is up, and what it refuses.
// The second half empties and refills it through a module object, and must end with the fourteen
// codes registered again because the registry outlives the test.
TEST_F(ModifierNetworks, TheFourteenCodesAreRegisteredInOrderAndRefusedTwice) {
    PArray<void*> all;
    ASSERT_EQ(PModifier::GetAllObjects(all), PE_NOERR);
    const char* const order[] = {"SkinVertexLocal", "SkinVertex", "SkinLocalTangent", "SkinLocal", "Skin",
                                 "Morph44",         "Morph34",    "Morph24",          "Morph43",   "Morph33",
                                 "Morph23",         "Morph42",    "Morph32",          "Morph22"};
    ASSERT_EQ(all.getCount(), 14u);
    // The listing runs opposite to the built-in table: entry 0 here is SkinVertexLocal, which is
    // GetBuiltInModifier(13), while the last entry, Morph22, is GetBuiltInModifier(0).
    for (uint32_t i = 0; i < 14; ++i) EXPECT_STREQ(static_cast<PModifier*>(all[i])->getName(), order[i]) << i;
    EXPECT_EQ(PModifier::FindObject("Morph33")->getInputCount(), 3u);
    EXPECT_EQ(PModifier::FindObject("SkinLocalTangent")->getOutputCount(), 3u);
    EXPECT_EQ(PModifier::FindObject("Skin")->m_reserved4, -1);

    // One slot serves as both the input and the output list of the throwaway codes. Registration
    // is refused on the name alone here, so the slots and the null function pointers only have to
    // satisfy the constructor.
    const PModifierStreamSlot slot = {nullptr, PMODIFIER_FLOAT2};
    PModifier twin("Morph22", &slot, 1, &slot, 1, nullptr, nullptr);
    PModifier nameless(nullptr, &slot, 1, &slot, 1, nullptr, nullptr);
    EXPECT_EQ(PModifier::RegisterObject(&twin), PE_DUPLICATE);
    EXPECT_EQ(PModifier::RegisterObject(&nameless), PE_INSUFFICIENT_DATA);
    // The same array is filled a second time. A count of 14 shows both that the refused codes
    // stayed out and that the call replaces the array's contents instead of appending to the first
    // fourteen.
    ASSERT_EQ(PModifier::GetAllObjects(all), PE_NOERR);
    EXPECT_EQ(all.getCount(), 14u);

    // The module's end takes every code out, and a second end passes over
    // them; its start stops at the first refusal and returns it; a start
    // that finds its own codes still in (a start-up that failed later) passes
    // over them.
    PUtilityDynamicGeometry module;
    EXPECT_EQ(module.terminate(), PE_NOERR);
    EXPECT_EQ(PModifier::FindObject("Morph22"), nullptr);
    EXPECT_EQ(module.terminate(), PE_NOERR);
    // A foreign code under a built-in name makes the module's start fail part way. Morph32 is the
    // second entry of the built-in table, so exactly one code gets in before the refusal.
    PModifier morph32("Morph32", &slot, 1, &slot, 1, nullptr, nullptr);
    ASSERT_EQ(PModifier::RegisterObject(&morph32), PE_NOERR);
    EXPECT_EQ(module.initialize(), PE_DUPLICATE);
    // Morph22 at table index 0 was registered before the clash and stays in. Morph42 comes after
    // Morph32 and was not reached, so a failed start leaves a partly filled registry and does not
    // roll back.
    EXPECT_EQ(PModifier::FindObject("Morph22"), GetBuiltInModifier(0));
    EXPECT_EQ(PModifier::FindObject("Morph42"), nullptr);
    // The blocking code has to leave the registry before the next start can succeed, and before
    // this stack object goes out of scope, or the registry would keep a pointer to a dead object.
    PModifier::UnregisterObject(&morph32);
    // This start meets Morph22 from the failed attempt, passes over it and adds the other
    // thirteen. The second call finds its own fourteen and still reports success.
    EXPECT_EQ(module.initialize(), PE_NOERR);
    EXPECT_EQ(module.initialize(), PE_NOERR);
    EXPECT_EQ(PModifier::FindObject("SkinVertexLocal"), GetBuiltInModifier(13));
    ASSERT_EQ(PModifier::GetAllObjects(all), PE_NOERR);
    EXPECT_EQ(all.getCount(), 14u);
}

// Clusters match members by name, type and flags: the network's members in
// their registration order, every one read-only to scripts, the packet a
// pointer, and the streaming strategy an enumeration member in the network
// and in the packet's header alike.
TEST_F(ModifierNetworks, NetworkAndPacketMembersAreReflectedWithTheirFlags) {
    constexpr uint32_t RO = PCLASSMEMBER_READ_ONLY, PTR = PCLASSMEMBER_POINTER, ENUM = PCLASSMEMBER_ENUM;
    // Each row pairs a class descriptor with its members in the order they are expected. A new
    // member, a changed order or a changed flag must be matched here, as clusters depend on the
    // same data.
    const struct {
        PClassDescriptor* descriptor;
        std::vector<std::pair<const char*, uint32_t>> members;
    } classes[] = {
        {GetTypeDescriptor<PModifierNetwork>(),
         {{"m_modifiers", RO}, {"m_totalInputCount", RO}, {"m_inputs", RO}, {"m_outputs", RO},
          {"m_totalOutputElementSize", RO}, {"m_streamingStrategy", RO | ENUM}, {"m_infoPacket", RO | PTR},
          {"m_totalPersistentStateSize", RO}, {"m_totalStateBlockSize", RO}, {"m_isCompiled", RO},
          {"m_inputElementCountSources", RO}}},
        {GetTypeDescriptor<PModifierNetworkInfoPacket>(),
         {{"m_size", RO}, {"m_modifierCodeCount", RO}, {"m_modifierInstanceCount", RO}, {"m_inputCount", RO},
          {"m_outputCount", RO}, {"m_streamingStrategy", RO | ENUM}, {"m_totalPersistentStateSize", RO},
          {"m_totalStateBlockSize", RO}, {"m_kernelModifierCodeSize", RO}}},
    };
    for (const auto& c : classes) {
        SCOPED_TRACE(c.descriptor->m_name);
        PClassDataMember* member = c.descriptor->firstDataMember();
        // The expected list and the descriptor's member chain advance in step, so a missing or
        // reordered member shows up at the first position where the names differ.
        for (const auto& [name, flags] : c.members) {
            ASSERT_NE(member, nullptr) << name;
            EXPECT_STREQ(member->getName(), name);
            // Only these three flags are compared. The mask drops the others, so a member may
            // carry further flags without failing here, but an unexpected pointer or enum flag
            // does fail.
            EXPECT_EQ(member->m_flags & (RO | PTR | ENUM), flags) << name;
            member = c.descriptor->nextDataMember(member);
        }
        // After the last expected name the chain must be at its end, which catches a member added
        // to the class but not to the table.
        EXPECT_EQ(member, nullptr);
    }
}

// A script's value of a network, a network instance or a network mesh is
// copied in: the lists duplicated, what they point at shared.
class ModifierNetworkScripts : public ModifierNetworks, protected testsupport::ScriptContext {
protected:
    // The engine comes up before the script context and goes down after it, so TearDown closes the
    // context while the engine it belongs to is still running.
    void SetUp() override {
        ModifierNetworks::SetUp();
        ASSERT_NE(openScriptContext(), nullptr);
    }
    void TearDown() override {
        closeScriptContext();
        ModifierNetworks::TearDown();
    }
    // Reads the global into target the way the reflection takes a script value.
    template <class T>
    void copyFromScript(const char* global, T* target) {
        PClassDescriptor* descriptor = GetTypeDescriptor<T>();
        lua_getglobal(m_state, global);
        // The descriptor takes an untyped address, moved from the start of the object by
        // m_offsetToBase, and reads the value that lua_getglobal has just left on the stack.
        descriptor->getValueFromScriptContext(m_state, reinterpret_cast<uint8_t*>(target) + descriptor->m_offsetToBase);
        // Emptying the stack keeps one copy from leaving values behind for the next, since the
        // test calls this three times on the same state.
        lua_settop(m_state, 0);
    }
};

TEST_F(ModifierNetworkScripts, AScriptValueCopiesTheListsAndSharesWhatTheyPointAt) {
    // The 32 zeroed bytes are just the packet's header with every count at zero. The test needs
    // only a recognisable address to compare; no records follow it.
    alignas(16) uint8_t packetBytes[32] = {};
    auto* packet = reinterpret_cast<PModifierNetworkInfoPacket*>(packetBytes);
    PModifierNetwork network;
    // The values set here sit at index 1 of lists with several entries, such as source 1 in input
    // 1 of modifier 1, so a copy that took only the first entry of a list would be noticed.
    ASSERT_EQ(network.m_modifiers.resize(2), PE_NOERR);
    ASSERT_EQ(network.m_modifiers[1].m_inputs.resize(3), PE_NOERR);
    network.m_modifiers[1].m_inputs[1].m_source = 1;
    network.m_infoPacket = packet;
    network.m_totalPersistentStateSize = 32;
    PModifierNetworkInstance instance;
    instance.m_modifierNetwork = &network;
    ASSERT_EQ(instance.m_persistentState.resize(2), PE_NOERR);
    PModifierNetworkDynamicMesh mesh;
    ASSERT_EQ(mesh.m_segments.resize(1), PE_NOERR);
    mesh.m_segments[0].m_elementCount = 4;
    ASSERT_EQ(mesh.m_segmentInputs.resize(1), PE_NOERR);
    mesh.m_segmentInputs[0].m_modifierNetwork = &network;
    ASSERT_EQ(mesh.m_modifierNetworkOutputs.resize(2), PE_NOERR);
    mesh.m_modifierNetworkOutputs[1] = -1;
    // A non-zero count on the source makes the later check meaningful: a plain member-by-member
    // copy would carry the 3 over to a mesh that has no draws pending.
    mesh.m_busyCount = 3;
    setGlobal("network", &network);
    setGlobal("instance", &instance);
    setGlobal("mesh", &mesh);

    PModifierNetwork networkCopy;
    copyFromScript("network", &networkCopy);
    // The packet pointer must be equal while the list storage must differ. Together the two checks
    // tell a copy that duplicates its lists from one that aliases them.
    EXPECT_EQ(networkCopy.m_infoPacket, packet);
    EXPECT_EQ(networkCopy.m_totalPersistentStateSize, 32u);
    ASSERT_EQ(networkCopy.m_modifiers.getCount(), 2u);
    EXPECT_NE(networkCopy.m_modifiers.getData(), network.m_modifiers.getData());
    ASSERT_EQ(networkCopy.m_modifiers[1].m_inputs.getCount(), 3u);
    // The inner input list needs its own check, because duplicating only the outer modifier list
    // could still leave both networks sharing one inner buffer.
    EXPECT_NE(networkCopy.m_modifiers[1].m_inputs.getData(), network.m_modifiers[1].m_inputs.getData());
    EXPECT_EQ(networkCopy.m_modifiers[1].m_inputs[1].m_source, 1);

    PModifierNetworkInstance instanceCopy;
    copyFromScript("instance", &instanceCopy);
    EXPECT_EQ(instanceCopy.m_modifierNetwork, &network);
    ASSERT_EQ(instanceCopy.m_persistentState.getCount(), 2u);
    EXPECT_NE(instanceCopy.m_persistentState.getData(), instance.m_persistentState.getData());

    PModifierNetworkDynamicMesh meshCopy;
    copyFromScript("mesh", &meshCopy);
    ASSERT_EQ(meshCopy.m_segments.getCount(), 1u);
    EXPECT_EQ(meshCopy.m_segments[0].m_elementCount, 4u);
    ASSERT_EQ(meshCopy.m_segmentInputs.getCount(), 1u);
    EXPECT_NE(meshCopy.m_segmentInputs.getData(), mesh.m_segmentInputs.getData());
    // The network is reached through the copied segment input, so the duplicated list still points
    // at the original network and not at a copy of it.
    EXPECT_EQ(meshCopy.getSegmentNetwork(0), &network);
    ASSERT_EQ(meshCopy.m_modifierNetworkOutputs.getCount(), 2u);
    EXPECT_EQ(meshCopy.m_modifierNetworkOutputs[1], -1);
    EXPECT_EQ(meshCopy.m_busyCount, 0);  // the draws pending are the source's
    // No draw was really started, so the invented count is taken back before the mesh is destroyed
    // at the end of the test.
    mesh.m_busyCount = 0;
}

// Records what a child walk hands over.
struct RecordingVisitor : PIChildClassVisitor {
    // The flag given here becomes the answer of query(), which the packet's child walk consults:
    // with false it hands over its runs, with true it hands over nothing.
    explicit RecordingVisitor(bool passOver) : PIChildClassVisitor(PClassLayoutInterface::GetDefault()), m_passOver(passOver) {}
    // Each call stores the address, count and type of one run. The records themselves are not
    // read, so zeroed bytes are enough for the walk.
    void visit(void* children, uint32_t count, PType* type, uint32_t) override {
        m_runs.push_back({static_cast<uint8_t*>(children), count, type});
    }
    bool query() const override { return m_passOver; }
    struct Run {
        uint8_t* m_at;
        uint32_t m_count;
        PType* m_type;
    };
    std::vector<Run> m_runs;
    bool m_passOver;
};

// The records behind the header have no fixed offsets; each run starts where the one before it
// ends, as the counts dictate. The test sets the counts by hand and compares every run's address,
// count and type with the same sum done here.
TEST_F(ModifierNetworks, ThePacketHandsOverItsNonEmptyRunsInOrder) {
    // The largest case has 2 codes and 3 instances, so its buffers start at 32 + 48 x 2 + 32 x 3 =
    // 224 and the five buffer records have 288 bytes left to lie in.
    alignas(16) uint8_t bytes[512] = {};
    auto* packet = reinterpret_cast<PModifierNetworkInfoPacket*>(bytes);
    PClassDescriptor* descriptor = GetTypeDescriptor<PModifierNetworkInfoPacket>();
    EXPECT_NE(descriptor->m_flags & PClassDescriptor::FLAG_HEADER, 0u);
    EXPECT_NE(descriptor->m_flags & PClassDescriptor::FLAG_PACK_CHILDREN, 0u) << "a converting load packs the records";
    const struct {
        // The cases leave out each kind of record in turn, because an empty run must be skipped
        // entirely and not reported with a count of zero.
        uint32_t c, i, buffers;
    } cases[] = {{2, 3, 5}, {0, 1, 0}, {2, 0, 0}, {0, 0, 4}, {0, 0, 0}};
    for (const auto& c : cases) {
        packet->m_modifierCodeCount = c.c;
        packet->m_modifierInstanceCount = c.i;
        // Inputs and outputs share one run of buffer records, so only their sum matters to the
        // walk. An odd total splits unevenly: 5 gives 2 inputs and 3 outputs.
        packet->m_inputCount = uint16_t(c.buffers / 2);
        packet->m_outputCount = uint16_t(c.buffers - c.buffers / 2);
        RecordingVisitor visitor(false);
        descriptor->visitChildren(packet, &visitor);
        std::vector<RecordingVisitor::Run> expected;
        // Codes start straight after the 32-byte header. With the counts 0, 1, 0 no code run is
        // expected and the instances move up to offset 32 in its place.
        if (c.c) expected.push_back({bytes + 32, c.c, GetTypeDescriptor<PModifierNetworkInfoPacket_ModifierCode>()});
        if (c.i)
            expected.push_back({bytes + 32 + 48 * c.c, c.i, GetTypeDescriptor<PModifierNetworkInfoPacket_ModifierInstance>()});
        if (c.buffers)
            expected.push_back({bytes + 32 + 48 * c.c + 32 * c.i, c.buffers, GetTypeDescriptor<PModifierNetworkInfoPacket_Buffer>()});
        ASSERT_EQ(visitor.m_runs.size(), expected.size()) << c.c << " " << c.i << " " << c.buffers;
        for (size_t r = 0; r < expected.size(); ++r) {
            EXPECT_EQ(visitor.m_runs[r].m_at, expected[r].m_at);
            EXPECT_EQ(visitor.m_runs[r].m_count, expected[r].m_count);
            EXPECT_EQ(visitor.m_runs[r].m_type, expected[r].m_type);
        }
        // A visitor whose query() returns true must get no runs, whatever the counts say.
        RecordingVisitor deleting(true);
        descriptor->visitChildren(packet, &deleting);
        EXPECT_TRUE(deleting.m_runs.empty());
    }
}

// Buffers are numbered inputs first, then outputs: in0 to in2 are 0 to 2, out0 is 3 and out1 is 4.
// Morph33 reads out0, which Morph23 wrote before it, so the order of the modifier lines matters. A
// '-' as output is stored as 5, the buffer count, meaning the result is not kept.
const char* const kMorphNetwork = R"(
# a quad's positions between two targets, and its normals copied
input Vertex 12 info 0
input Vertex 12 info 1
input Normal 12 info 4
output Vertex 12
output Normal 12
modifier Morph23 in0 in1 -> out0
modifier Morph33 in2 out0 in0 -> -   # measured but not kept
)";

class ModifierNetworkClusters : public ModifierNetworks, public ::testing::WithParamInterface<bool> {};

// Runs once per byte order and expects the same values either way. It follows the links a load has
// to rebuild: codes found by name in the registry, the network's pointer to its packet, and the
// instance's pointers to its network and user data.
TEST_P(ModifierNetworkClusters, NetworksAndInstancesLoadWithTheirPacketShared) {
    zodivtools::PCompiledModifierNetwork compiled;
    compile(compiled, kMorphNetwork);
    zodivtools::PClusterWriter writer(GetParam());
    uint32_t networkList = 0;
    ASSERT_EQ(zodivtools::AddModifierNetwork(writer, compiled, &networkList), PE_NOERR);
    // The outer list holds one weight set per modifier. Morph23 gets two weights and Morph33 an
    // empty set, which ends up as a null user data pointer on the loaded instance.
    ASSERT_EQ(zodivtools::AddModifierNetworkInstance(writer, networkList, compiled, {{0.25f, 0.75f}, {}}, nullptr),
              PE_NOERR);
    std::vector<uint8_t> file;
    ASSERT_EQ(writer.write(file), PE_NOERR);
    ASSERT_EQ(load(file), PE_NOERR);

    const std::vector<PModifierNetwork*> networks = objects<PModifierNetwork>();
    ASSERT_EQ(networks.size(), 1u);
    const PModifierNetwork& network = *networks[0];
    EXPECT_EQ(network.validate(nullptr), PE_NOERR);
    ASSERT_EQ(network.m_modifiers.getCount(), 2u);
    // The code is compared with the registry's own object, since the file can only name a code and
    // the load has to bind that name to the one in the running program.
    EXPECT_EQ(network.m_modifiers[0].m_modifier, PModifier::FindObject("Morph23"));
    EXPECT_EQ(network.m_modifiers[1].m_modifier, PModifier::FindObject("Morph33"));
    ASSERT_EQ(network.m_modifiers[1].m_inputs.getCount(), 3u);
    EXPECT_EQ(network.m_modifiers[1].m_inputs[1].m_source, 1);
    ASSERT_EQ(network.m_inputs.getCount(), 3u);
    EXPECT_EQ(network.m_inputs[2].m_info, 4u);
    EXPECT_STREQ(network.m_inputs[2].m_type->getName(), "Normal");
    const PModifierNetworkInfoPacket* packet = network.m_infoPacket;
    ASSERT_NE(packet, nullptr);
    // The packet must still lie on a 16-byte boundary after loading, wherever the cluster placed
    // it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(packet) % 16, 0u);
    EXPECT_EQ(packet->m_size, compiled.packetSize());
    EXPECT_EQ(packet->m_modifierCodeCount, 2u);
    EXPECT_EQ(packet->codes()[1].m_modifier, PModifier::FindObject("Morph33"));
    EXPECT_EQ(packet->instances()[1].m_inputOutputIndices[1], 3);  // out0 = buffer NI + 0
    EXPECT_EQ(packet->instances()[1].m_inputOutputIndices[3], 5);  // not kept
    // Buffer 4 is the second output, after three inputs and one output, so its size shows that the
    // records at the far end of the packet survive the load in both byte orders.
    EXPECT_EQ(packet->buffers()[4].m_elementSize, 12);

    const std::vector<PModifierNetworkInstance*> instances = objects<PModifierNetworkInstance>();
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances[0]->m_modifierNetwork, &network);
    const auto* weights = static_cast<PMorphModifierWeightsUserDataObject*>(instances[0]->getModifierUserData(0));
    ASSERT_NE(weights, nullptr);
    ASSERT_EQ(weights->m_weights.getCount(), 2u);
    EXPECT_EQ(weights->m_weights[1], 0.75f);
    EXPECT_EQ(instances[0]->getModifierUserData(1), nullptr);
    // The network has two modifiers, so index 2 is past the end. The accessor answers null there
    // and does not read beyond its list.
    EXPECT_EQ(instances[0]->getModifierUserData(2), nullptr);

    // A copy shares the packet; destroying it leaves the packet intact.
    {
        // The inner scope destroys the copy before the packet is looked at again, which would
        // expose a destructor that frees or alters the shared packet.
        PModifierNetwork copy = network;
        EXPECT_EQ(copy.m_infoPacket, packet);
        EXPECT_NE(copy.m_modifiers.getData(), network.m_modifiers.getData());
        EXPECT_EQ(copy.m_modifiers[1].m_inputs[1].m_source, 1);
    }
    EXPECT_EQ(packet->m_modifierInstanceCount, 2u);
}

// Bool() yields false and true, and the parameter goes straight to the cluster writer, where true
// asks for the swapped byte order.
INSTANTIATE_TEST_SUITE_P(ByteOrders, ModifierNetworkClusters, ::testing::Bool());

// One rule broken per case, by editing the compiled packet before writing.
TEST_F(ModifierNetworks, APacketThatBreaksARuleIsRefusedAtLoadWithItsReason) {
    // Each edit disagrees with kMorphNetwork in one number: 1 instance against 2 modifiers, code
    // record 2 where only 0 and 1 exist, an element size of 16 against 12, 3 inputs for Morph23,
    // which takes 2, and 2 packet inputs against 3. Buffer index 5 is allowed for an output that
    // is not kept, but here it stands in an input slot, where a real buffer is needed.
    const struct {
        const char* name;
        void (*spoil)(PModifierNetworkInfoPacket&);
        const char* reason;
    } cases[] = {
        {"instance count", [](PModifierNetworkInfoPacket& p) { p.m_modifierInstanceCount = 1; }, "modifier instances"},
        {"code index", [](PModifierNetworkInfoPacket& p) { p.instances()[0].m_codeIndex = 2; }, "names code record"},
        {"buffer index", [](PModifierNetworkInfoPacket& p) { p.instances()[1].m_inputOutputIndices[0] = 5; },
         "does not exist"},
        {"element size", [](PModifierNetworkInfoPacket& p) { p.buffers()[0].m_elementSize = 16; }, "element size"},
        {"code counts", [](PModifierNetworkInfoPacket& p) { p.codes()[0].m_inputCount = 3; }, "does not match"},
        {"input count", [](PModifierNetworkInfoPacket& p) { p.m_inputCount = 2; }, "inputs and"},
        {"state", [](PModifierNetworkInfoPacket& p) { p.instances()[0].m_persistentStateOffset = 64; },
         "persistent state"},
    };
    for (const auto& c : cases) {
        zodivtools::PCompiledModifierNetwork compiled;
        // The network is compiled afresh for each case because the edit is made in the compiled
        // packet itself; a shared one would carry earlier damage along and blur which rule was
        // refused.
        compile(compiled, kMorphNetwork);
        c.spoil(*compiled.packet());
        zodivtools::PClusterWriter spoilt;
        ASSERT_EQ(zodivtools::AddModifierNetwork(spoilt, compiled, nullptr), PE_NOERR);
        std::vector<uint8_t> file;
        ASSERT_EQ(spoilt.write(file), PE_NOERR);
        // The capture has to be in place before the load, as the refusal reason is printed during
        // it and the result code is the same PE_CORRUPT for each case.
        CapturedOutput output;
        EXPECT_EQ(load(file), PE_CORRUPT) << c.name;
        EXPECT_NE(output.m_text.find("Modifier network 0 refused"), std::string::npos) << c.name << ": " << output.m_text;
        EXPECT_NE(output.m_text.find(c.reason), std::string::npos) << c.name << ": " << output.m_text;
        m_cluster.reset();
    }
}

// The job's offsets are 16-bit: the strip skinned by "Skin" loads with 1,022
// skin bones (80 + 64 x 1,022 bytes) and is refused with 1,023, whose palette
// would leave a draw without a job and its vertices stale.
TEST_F(ModifierNetworks, ASegmentWhoseJobExceeds64KBIsRefusedAtLoad) {
    for (const bool swapped : {false, true}) {
        // The two counts sit on either side of the limit: 80 + 64 x 1,022 = 65,488 bytes still
        // fits 16 bits, while 80 + 64 x 1,023 = 65,552 does not.
        for (const uint32_t bones : {1022u, 1023u}) {
            SCOPED_TRACE(bones);
            std::vector<uint8_t> file;
            ASSERT_EQ(zodivtools::WriteSkinnedStripCluster("Skin", file, swapped, bones), PE_NOERR);
            CapturedOutput output;
            if (bones == 1022u) {
                EXPECT_EQ(load(file), PE_NOERR) << output.m_text;
            } else {
                EXPECT_EQ(load(file), PE_CORRUPT) << swapped;
                EXPECT_NE(output.m_text.find("Modifier network mesh 0 refused: a draw of the segment needs a job of "
                                             "more than 64 KB"),
                          std::string::npos)
                    << output.m_text;
            }
            m_cluster.reset();
        }
    }
}

// The load checks the strip's bone indices against the network mesh's own
// mesh; a draw builds the palette from the drawn instance's segment, which
// may be another mesh's. A segment with fewer skin bones than the checked
// one (or none at all) gets no job, as the skinning would read past its
// palette; one with as many or more gets its job. A network that reads no
// bone indices is drawn whatever the segment's bones.
TEST_F(ModifierNetworks, ADrawWhoseSegmentHasFewerSkinBonesThanTheCheckedOneGetsNoJob) {
    std::vector<uint8_t> file;
    ASSERT_EQ(zodivtools::WriteSkinnedStripCluster("Skin", file, false, 4), PE_NOERR);
    ASSERT_EQ(load(file), PE_NOERR);
    const auto meshes = objects<PModifierNetworkDynamicMesh>();
    const auto instances = objects<PRendering::PModifierNetworkDynamicMeshInstance>();
    ASSERT_EQ(meshes.size(), 1u);
    ASSERT_EQ(instances.size(), 1u);
    ASSERT_NE(meshes[0]->m_mesh, nullptr);
    // The count comes from the loaded mesh and is asserted to be 4, because the cases below are
    // chosen around that number: equal, more, fewer, none and no segment.
    const uint32_t checked = meshes[0]->m_mesh->m_meshSegments[0].m_skinBones.getCount();
    ASSERT_EQ(checked, 4u);
    const struct {
        int32_t bones;  // -1: the draw names no segment
        bool job;
    } cases[] = {{4, true}, {6, true}, {3, false}, {0, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bones);
        PGeometry::PMeshSegment drawn;
        // Zero bones leaves the list empty, which is a different case from -1, where the context
        // gets no segment at all. Both must end without a job.
        if (c.bones > 0) {
            ASSERT_EQ(drawn.m_skinBones.resize(uint32_t(c.bones)), PE_NOERR);
        }
        PRendering::PMeshDrawContext context;
        context.m_segmentIndex = 0;
        context.m_meshSegment = c.bones >= 0 ? &drawn : nullptr;
        // A preprocess size of 0 is how the instance says that the draw gets no job, so the
        // comparison reduces the size to a yes or no.
        EXPECT_EQ(instances[0]->getPreprocessSize(context) != 0, c.job);
    }
    m_cluster.reset();

    ASSERT_EQ(zodivtools::WriteMorphQuadCluster(file), PE_NOERR);
    ASSERT_EQ(load(file), PE_NOERR);
    const auto morphs = objects<PRendering::PModifierNetworkDynamicMeshInstance>();
    ASSERT_EQ(morphs.size(), 1u);
    // This segment has no skin bones, the very state that was refused a job above. The morph
    // network reads no bone indices, so the size must be non-zero here.
    PGeometry::PMeshSegment bare;
    PRendering::PMeshDrawContext context;
    context.m_segmentIndex = 0;
    context.m_meshSegment = &bare;
    EXPECT_NE(morphs[0]->getPreprocessSize(context), 0u);
}

// A packet pointer that lands inside the packet, or on an object of another
// class, is refused before anything is read through it.
TEST_F(ModifierNetworks, APacketPointerThatIsNoPacketObjectIsRefused) {
    // Offset 8 points into the packet's header and 32 at its first code record. The third case
    // points at the start of a real object, so there only its class is wrong.
    const struct {
        const char* name;
        bool intoPacket;  // else: onto the first network
        uint32_t offset;
    } cases[] = {{"inside the packet", true, 8}, {"past the header", true, 32}, {"another object", false, 0}};
    for (const auto& c : cases) {
        zodivtools::PCompiledModifierNetwork compiled;
        compile(compiled, kMorphNetwork);
        zodivtools::PClusterWriter writer;
        uint32_t networkList = 0;
        ASSERT_EQ(zodivtools::AddModifierNetwork(writer, compiled, &networkList), PE_NOERR);
        // The packet's list is written before the network's and so has index 0. The test relies on
        // that order to aim its pointer and stops here if it changes.
        ASSERT_EQ(networkList, 1u);  // after the packet's
        const uint32_t packetList = 0;
        // A second, otherwise empty network carries the bad pointer, so the compiled network and
        // its packet in the same file stay sound and cannot be the cause of the refusal.
        PModifierNetwork stray;
        const uint32_t strayList = writer.addInstanceList(GetTypeDescriptor<PModifierNetwork>(), &stray, 1);
        ASSERT_EQ(writer.addPointer(strayList, 0, "m_infoPacket", c.intoPacket ? packetList : networkList, 0, c.offset),
                  PE_NOERR);
        std::vector<uint8_t> file;
        ASSERT_EQ(writer.write(file), PE_NOERR);
        CapturedOutput output;
        EXPECT_EQ(load(file), PE_CORRUPT) << c.name;
        // The loader refuses a pointer into a packet or onto another object.
        EXPECT_NE(output.m_text.find("where a 'PModifierNetworkInfoPacket' is wanted"), std::string::npos)
            << c.name << ": " << output.m_text;
        m_cluster.reset();
    }
}

// A code word of a packet must hold one of the program's codes: one that
// the file gives as bytes, or links to an object of the cluster, is refused
// at load, before the network's rules call through it. The packet is written
// as the writer does, bar code record 0's fix-up and with its code records
// stored as plain bytes (so no member type guards their words); its network
// matches it in every count the rules compare before the codes.
TEST_F(ModifierNetworks, ACodeWordThatHoldsNoCodeIsRefusedAtLoad) {
    // Three ways to fill the first word of code record 0: raw bytes with no fix-up, a link to the
    // network object, and a link to the start of the packet that contains it.
    enum class Word { Bytes, Network, OwnPacket };
    const struct {
        const char* name;
        Word word;
    } cases[] = {{"bytes no fix-up fills", Word::Bytes},
                 {"linked to the network", Word::Network},
                 {"linked into its own packet", Word::OwnPacket}};
    for (const auto& c : cases) {
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (swapped ? ", swapped" : ""));
            zodivtools::PCompiledModifierNetwork compiled;
            compile(compiled, kMorphNetwork);
            const PModifierNetworkInfoPacket& packet = *compiled.packet();
            const uint32_t codes = packet.m_modifierCodeCount, instances = packet.m_modifierInstanceCount;
            ASSERT_EQ(codes, 2u);
            zodivtools::PClusterWriter writer(swapped);
            const uint32_t packetList =
                writer.addInstanceList(GetTypeDescriptor<PModifierNetworkInfoPacket>(), &packet, 1);
            // The children are everything after the 32-byte header. They are copied so that code
            // words can be changed without touching the compiled packet, which is still needed for
            // its counts and code pointers.
            std::vector<uint8_t> trailing(reinterpret_cast<const uint8_t*>(&packet) + 32,
                                          reinterpret_cast<const uint8_t*>(&packet) + compiled.packetSize());
            // Each 48-byte code record begins with an 8-byte pointer to a code of this process. It
            // is cleared so that the file holds no address unless a case or a fix-up puts
            // something there.
            for (uint32_t k = 0; k < codes; ++k) std::memset(trailing.data() + 48 * k, 0, 8);
            if (c.word == Word::Bytes) {
                const uint64_t bytes = 0x0000123456789AB0ull;
                std::memcpy(trailing.data(), &bytes, 8);
            }
            ASSERT_EQ(writer.setHeaderChildren(
                          packetList, trailing.data(), uint32_t(trailing.size()),
                          {{GetTypeDescriptor<uint8_t>(), 0, 48 * codes},
                           {GetTypeDescriptor<PModifierNetworkInfoPacket_ModifierInstance>(), 0, instances},
                           {GetTypeDescriptor<PModifierNetworkInfoPacket_Buffer>(), 0, packet.getBufferCount()}}),
                      PE_NOERR);
            // Record 1 gets its proper fix-up at 32 + 48 = 80, so record 0 is the only one the
            // load can object to.
            ASSERT_EQ(writer.addUserFixupPointerAtOffset(packetList, 0, 32 + 48, GetModifierDescriptor(),
                                                         packet.codes()[1].m_modifier),
                      PE_NOERR);

            PModifierNetwork network;
            network.m_totalPersistentStateSize = packet.m_totalPersistentStateSize;
            const uint32_t networkList = writer.addInstanceList(GetTypeDescriptor<PModifierNetwork>(), &network, 1);
            ASSERT_EQ(writer.addPointer(networkList, 0, "m_infoPacket", packetList, 0), PE_NOERR);
            // Default entries are enough, because only the counts have to agree with the packet: 2
            // modifiers, 3 inputs and 2 outputs.
            const std::vector<PModifierAndInputs> modifiers(instances);
            const std::vector<PModifierNetworkBuffer> inputs(packet.m_inputCount), outputs(packet.m_outputCount);
            writer.addObjectArray(networkList, 0, "m_modifiers", modifiers.data(), instances);
            writer.addObjectArray(networkList, 0, "m_inputs", inputs.data(), uint32_t(inputs.size()));
            writer.addObjectArray(networkList, 0, "m_outputs", outputs.data(), uint32_t(outputs.size()));
            if (c.word != Word::Bytes) {
                const uint32_t target = c.word == Word::Network ? networkList : packetList;
                // Offset 32 is the first word of code record 0. The link can be added only now,
                // since the network's list had no index until it was written above.
                ASSERT_EQ(writer.addPointerAtOffset(packetList, 0, 32, target, 0), PE_NOERR);
            }
            std::vector<uint8_t> file;
            ASSERT_EQ(writer.write(file), PE_NOERR);
            CapturedOutput output;
            EXPECT_EQ(load(file), PE_CORRUPT);
            // The message names the info packet and not the network, which shows that the packet's
            // own check refused the file.
            EXPECT_NE(
                output.m_text.find("Modifier network info packet 0 refused: code record 0 names no modifier code"),
                std::string::npos)
                << output.m_text;
            m_cluster.reset();
        }
    }
}

// A morphing quad's cluster (mesh, network, network instance, network mesh
// and its instance) with one rule broken per case, in the network mesh's
// segment or in the network instance; each refusal names its reason.
enum class InstanceSpoil { None, NoNetwork, MoreUserData, ForeignUserData };

// Builds the whole cluster in dependency order, as each list is referred to by the index the
// writer returned for it. With a null spoilSegment and InstanceSpoil::None the result is the sound
// file. The checks are EXPECT and not ASSERT because a function that returns a value cannot use
// the fatal form.
std::vector<uint8_t> NetworkMeshFile(void (*spoilSegment)(zodivtools::PNetworkMeshSource::Segment&),
                                     InstanceSpoil spoilInstance) {
    zodivtools::PMeshSource quad;
    quad.m_segments.resize(1);
    // Both targets are unit squares with four xyz positions, the second being the first moved 3
    // along x. They serve as the two inputs of Morph23, and the first also supplies the mesh's own
    // vertices.
    const float left[12] = {-2, 2, 0, -1, 2, 0, -2, 1, 0, -1, 1, 0}, right[12] = {1, 2, 0, 2, 2, 0, 1, 1, 0, 2, 1, 0};
    for (uint32_t v = 0; v < 4; ++v) {
        zodivtools::PMeshSource::Vertex vertex = {};
        std::memcpy(vertex.m_position, &left[3 * v], 12);
        vertex.m_normal[2] = 1;
        quad.m_segments[0].m_vertices.push_back(vertex);
    }
    quad.m_segments[0].m_indices = {0, 1, 2, 1, 3, 2};
    zodivtools::PModifierNetworkSource source;
    zodivtools::PCompiledModifierNetwork network;
    EXPECT_TRUE(zodivtools::ParseModifierNetwork(
        "input Vertex 12\ninput Vertex 12\noutput Vertex 12\nmodifier Morph23 in0 in1 -> out0\n", &source, nullptr));
    EXPECT_EQ(network.compile(source), PE_NOERR);

    zodivtools::PMeshClusterWriter writer;
    zodivtools::PClusterWriter& w = writer.writer();
    uint32_t meshList = 0, networkList = 0, instanceList = 0, dynamicList = 0;
    EXPECT_EQ(writer.addMesh(quad, &meshList), PE_NOERR);
    EXPECT_EQ(zodivtools::AddModifierNetwork(w, network, &networkList), PE_NOERR);
    switch (spoilInstance) {
        case InstanceSpoil::None:
            EXPECT_EQ(zodivtools::AddModifierNetworkInstance(w, networkList, network, {{1, 0}}, &instanceList), PE_NOERR);
            break;
        case InstanceSpoil::NoNetwork: {
            // A default instance points at no network, so it goes in through the plain list call,
            // past the helper that would have linked it.
            PModifierNetworkInstance bare;
            instanceList = w.addInstanceList(GetTypeDescriptor<PModifierNetworkInstance>(), &bare, 1);
            break;
        }
        case InstanceSpoil::MoreUserData:
            // Three weight sets meet a network with a single modifier, which gives two user data
            // objects too many.
            EXPECT_EQ(zodivtools::AddModifierNetworkInstance(w, networkList, network, {{1, 0}, {1, 0}, {1, 0}}, &instanceList),
                      PE_NOERR);
            break;
        case InstanceSpoil::ForeignUserData:  // the network itself as its user data
            // With no weight sets the helper links no user data of its own, leaving the member
            // free for a one-entry pointer array. Its only entry is then aimed at the network
            // object, which is of the wrong class.
            EXPECT_EQ(zodivtools::AddModifierNetworkInstance(w, networkList, network, {}, &instanceList), PE_NOERR);
            EXPECT_EQ(w.addPointerArray(instanceList, 0, "m_modifierUserData", 1), PE_NOERR);
            EXPECT_EQ(w.addPointer(instanceList, 0, "m_modifierUserData", networkList, 0, 0, 0), PE_NOERR);
            break;
    }
    zodivtools::PNetworkMeshSource mesh;
    mesh.m_meshList = meshList;
    zodivtools::PNetworkMeshSource::Segment segment;
    segment.m_networkList = networkList;
    segment.m_network = &network;
    // Each input is 48 bytes, 4 elements of 12, which is the exact size that the segment's element
    // count asks for.
    segment.m_inputs = {std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(left), reinterpret_cast<const uint8_t*>(left) + 48),
                        std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(right), reinterpret_cast<const uint8_t*>(right) + 48)};
    segment.m_outputs = {0};
    // The single stream at offset 0 opens data block 0, and with 12 bytes per vertex its stride
    // equals the element size of out0, which is bound to that block.
    segment.m_streams = {{"Vertex", 0, 2}};
    segment.m_elementCount = 4;
    // The edit comes after the segment is complete and sound, so a case changes only what it names
    // and leaves the rest valid.
    if (spoilSegment) spoilSegment(segment);
    mesh.m_segments.push_back(segment);
    EXPECT_EQ(zodivtools::AddNetworkMesh(w, mesh, &dynamicList), PE_NOERR);
    EXPECT_EQ(zodivtools::AddNetworkMeshInstance(w, dynamicList, {int32_t(instanceList)}, nullptr), PE_NOERR);
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

TEST_F(ModifierNetworks, NetworkMeshesAndInstancesThatBreakARuleAreRefusedWithTheirReason) {
    using Segment = zodivtools::PNetworkMeshSource::Segment;
    // The segment edits break one figure each. Cutting an input to 24 bytes leaves 2 of its 4
    // elements, output block 1 does not exist beside block 0, and a Normal at offset 12 widens the
    // stride to 24 while out0 still writes 12.
    const struct {
        const char* name;
        void (*spoilSegment)(Segment&);
        InstanceSpoil spoilInstance;
        const char* refusal;  // null: loads
    } cases[] = {
        {"sound", nullptr, InstanceSpoil::None, nullptr},
        {"short input", [](Segment& s) { s.m_inputs[1].resize(24); }, InstanceSpoil::None,
         "Modifier network mesh 0 refused: an input's source data is missing or shorter than the segment's elements"},
        {"output to a missing block", [](Segment& s) { s.m_outputs = {1}; }, InstanceSpoil::None,
         "Modifier network mesh 0 refused: an output is bound to a data block the segment does not have"},
        {"output stride", [](Segment& s) { s.m_streams.push_back({"Normal", 12, 2}); }, InstanceSpoil::None,
         "Modifier network mesh 0 refused: an output's element size is not its data block's stride"},
        // Its draw would build one data block more than it counts, past the storage made for them.
        {"first stream inside a block", [](Segment& s) { s.m_streams = {{"Normal", 12, 2}}; }, InstanceSpoil::None,
         "Modifier network mesh 0 refused: a segment's first stream does not open a data block"},
        {"no network", nullptr, InstanceSpoil::NoNetwork, "Modifier network instance 0 refused: it has no network"},
        {"more user data", nullptr, InstanceSpoil::MoreUserData,
         "Modifier network instance 0 refused: it has more user data objects than its network has modifiers"},
        {"foreign user data", nullptr, InstanceSpoil::ForeignUserData,
         "Modifier network instance 0 refused: a user data object is not a morph weights object of its cluster"},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> file = NetworkMeshFile(c.spoilSegment, c.spoilInstance);
        CapturedOutput output;
        const PResult result = load(file);
        // The sound case guards the others: if the unspoilt file failed to load, the refusals
        // would prove nothing about the rules they name.
        if (!c.refusal) {
            EXPECT_EQ(result, PE_NOERR) << c.name << ": " << output.m_text;
            EXPECT_EQ(objects<PModifierNetworkDynamicMesh>().size(), 1u);
        } else {
            EXPECT_EQ(result, PE_CORRUPT) << c.name;
            EXPECT_NE(output.m_text.find(c.refusal), std::string::npos) << c.name << ": " << output.m_text;
        }
        m_cluster.reset();
    }
}

// Errors come from two stages. The texts in the table are well formed, so parsing must succeed and
// compiling must fail on what they mean; the texts after the loop fail in the parser already.
TEST_F(ModifierNetworks, TheCompilerNamesWhatItRefuses) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"input Vertex 12\nmodifier Morph23 in0 -> out0\noutput Vertex 12", "needs 2 sources and 1 outputs"},
        {"input Vertex 12\noutput Vertex 12\nmodifier Morph99 in0 in0 -> out0", "no modifier code 'Morph99'"},
        {"input Sparkle 12", "no render data type 'Sparkle'"},
        {"input Vertex 12\noutput Vertex 12\nmodifier Morph23 in0 in3 -> out0", "in3 does not exist"},
    };
    for (const auto& c : cases) {
        zodivtools::PModifierNetworkSource source;
        std::string error;
        // Parsing does not look up names or counts, so an unknown code, an unknown data type and a
        // missing buffer get through to the compiler. In the last case one input is declared, so
        // in0 exists and in3 does not.
        ASSERT_TRUE(zodivtools::ParseModifierNetwork(c.text, &source, &error)) << error;
        zodivtools::PCompiledModifierNetwork compiled;
        EXPECT_NE(compiled.compile(source, &error), PE_NOERR) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    zodivtools::PModifierNetworkSource source;
    std::string error;
    EXPECT_FALSE(zodivtools::ParseModifierNetwork("input Vertex 12\nmodifier Morph23 in0 in0 out0", &source, &error));
    // The whole message is compared here, including the line number, which counts from 1: the
    // faulty modifier stands on the second line of the text.
    EXPECT_EQ(error, "line 2: a modifier needs '->' before its outputs");
    EXPECT_FALSE(zodivtools::ParseModifierNetwork("frobnicate", &source, &error));
}

}  // namespace
}  // namespace dyngeotest
