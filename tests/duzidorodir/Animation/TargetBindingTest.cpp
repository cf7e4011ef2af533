// Channel-target binding: the six binder kinds, the order bindTargets runs
// them in, and the targets they leave unbound.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Animation/ZodivAnimationBlender.h"
#include "Animation/ZodivAnimationNetwork.h"
#include "Animation/ZodivAnimationSet.h"
#include "Animation/ZodivAnimationTargetBinding.h"
#include "Engine/ZodivEngine.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Scene/ZodivSceneNode.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "TestSupport.h"
#include "ZodivVectormathReflect.h"

namespace bindingtest {

using namespace Zodiv;
using namespace Zodiv::PAnimation;
using PRendering::PMaterial;
using PRendering::PMeshInstance;
using PRendering::PParameterBuffer;
using PScene::PNode;
using Vectormath::Aos::Vector4;

// The m_pad field sits before m_gain, so a path lookup has to add the inner member's own offset to
// that of the embedded record to reach the right address.
struct PBindInnerT : PBase {
    ZODIV_CLASS(PBindInnerT);
    uint32_t m_pad = 0;
    float m_gain = 0.0f;
};

// An animatable object: an embedded record, a fixed array, an engine array,
// a pointer, and methods and functions with and without the right signature.
struct PBindHolderT : PBase {
    ZODIV_CLASS(PBindHolderT);
    // This signature, a single pointer to a const Vector4, is the one the method and function
    // binders accept without a warning. Pulse has it too, while setLevel and Count differ on
    // purpose of the tests below.
    void setColour(const Vector4* value) { m_colour = *value; }
    void setLevel(float value) { m_level = value; }
    static void Pulse(const Vector4* value) { s_pulse = *value; }
    static void Count(int value) { s_count = value; }

    uint32_t m_flags = 0;
    PBindInnerT m_inner;
    float m_fixed[3] = {0, 0, 0};
    PArray<float> m_list;
    // Stays null in these tests. A target can bind the pointer member itself, but a path that goes
    // on through it is not resolved.
    PBindInnerT* m_link = nullptr;
    Vector4 m_colour{0.0f};
    float m_level = 0.0f;
    static inline Vector4 s_pulse{0.0f};
    static inline int s_count = 0;
};
// Lets a test bind targets that name the base class against an object of a derived class.
struct PBindDerivedT : PBindHolderT {
    ZODIV_CLASS(PBindDerivedT);
    float m_extra = 0.0f;
};

ZODIV_CONCRETE_CLASS(PBindInnerT, PBase) {
    ZODIV_MEMBER(m_pad);
    ZODIV_MEMBER(m_gain);
}
// Binding looks names up in what is registered here. The fields m_level, s_pulse and s_count are
// left out, so they are not offered as data members.
ZODIV_CONCRETE_CLASS(PBindHolderT, PBase) {
    ZODIV_MEMBER(m_flags);
    ZODIV_MEMBER(m_inner);
    ZODIV_MEMBER(m_fixed);
    ZODIV_MEMBER(m_list);
    ZODIV_MEMBER(m_link);
    ZODIV_MEMBER(m_colour);
    ZODIV_SCRIPT_METHOD(setColour);
    ZODIV_SCRIPT_METHOD(setLevel);
    ZODIV_SCRIPT_FUNCTION(Pulse);
    ZODIV_SCRIPT_FUNCTION(Count);
}
ZODIV_CONCRETE_CLASS(PBindDerivedT, PBindHolderT) { ZODIV_MEMBER(m_extra); }

namespace {

// The lambda initialises a function-local static, so the engine start and the registration run
// once per process, however many tests call this. It uses EXPECT because ASSERT needs a function
// returning void, and this lambda returns bool.
void StartClasses() {
    static const bool s_done = [] {
        EXPECT_EQ(InitializeEngine(), PE_NOERR);
        for (PClassDescriptor* c : {GetTypeDescriptor<PString>(), GetTypeDescriptor<PNode>(),
                                    GetTypeDescriptor<PBindInnerT>(), GetTypeDescriptor<PBindHolderT>(),
                                    GetTypeDescriptor<PBindDerivedT>()}) {
            // A class may already have its members registered by the time this runs, so the check
            // keeps them from being registered a second time.
            if (!c->membersRegistered()) c->registerMembers();
        }
        return true;
    }();
    (void)s_done;
}

// Builds one channel target. A null object, the default, leaves it to the binder to supply the
// object, and the index matters for array members. The name is checked with EXPECT because a
// function that returns a value cannot use ASSERT.
PAnimationChannelTarget Target(int32_t type, PClassDescriptor* objectClass, const char* name, uint32_t index = 0,
                               PBase* object = nullptr) {
    PAnimationChannelTarget target;
    target.m_type = type;
    target.m_instanceObjectType = objectClass;
    EXPECT_EQ(target.m_name.assign(name), PE_NOERR);
    target.m_index = index;
    target.m_instanceObject = object;
    return target;
}

using Records = std::vector<PAnimationNetworkInstanceTarget>;

Records Bind(PAnimationChannelTargetBind& binder, const std::vector<PAnimationChannelTarget>& targets) {
    // Records start out zeroed and are matched to targets by position. A kind of 0 after binding
    // therefore means that the binder left that target alone, which is how the tests below
    // recognise an unbound target.
    Records records(targets.size(), PAnimationNetworkInstanceTarget{});
    EXPECT_EQ(binder.bind(records.data(), targets.data(), uint32_t(targets.size())), PE_NOERR);
    return records;
}

class TargetBinding : public ::testing::Test {
protected:
    // Runs before each test, but the class setup behind it does its work just once.
    void SetUp() override { StartClasses(); }
};

// root
//   arm
//     hand      (also named in a second subtree below "other")
//   leg
class SceneTree : public TargetBinding {
protected:
    void SetUp() override {
        // The base step comes first because it starts the engine and registers PNode, whose
        // objects are used from here on.
        TargetBinding::SetUp();
        m_root.setName("root");
        m_arm.setName("arm");
        m_hand.setName("hand");
        m_leg.setName("leg");
        // The leg is added before the arm, yet the arm ends up as the first child, so a new child
        // goes in front of the existing ones.
        m_root.addChild(&m_leg);
        m_root.addChild(&m_arm);  // first child
        m_arm.addChild(&m_hand);
        // These two nodes repeat names used in the tree but are not attached to m_root, so a walk
        // from the root cannot reach them.
        m_outside.setName("leg");
        m_sibling.setName("hand");
        m_outside.addChild(&m_sibling);
    }
    PNode m_root, m_arm, m_hand, m_leg, m_outside, m_sibling;
};

// The part of a target's name before '#' is compared with node names, so "hand#rotation" looks for
// "hand", while "#leg" leaves nothing to look for and stays unbound. A name already taken by an
// earlier target is not bound a second time, and a data-member target is passed over even though
// "arm" is a node.
TEST_F(SceneTree, NodeNamesBindUpToTheMarkAndOnlyOncePerName) {
    PClassDescriptor* node = GetTypeDescriptor<PNode>();
    const std::vector<PAnimationChannelTarget> targets = {
        Target(PANIMATION_TARGET_SCENE_NODE, node, "hand#rotation"),
        Target(PANIMATION_TARGET_SCENE_NODE, node, "#leg"),
        Target(PANIMATION_TARGET_SCENE_NODE, node, "leg"),
        Target(PANIMATION_TARGET_SCENE_NODE, node, "hand"),  // same name as the first
        Target(PANIMATION_TARGET_SCENE_NODE, node, "root"),
        Target(PANIMATION_TARGET_SCENE_NODE, node, "missing"),
        Target(PANIMATION_TARGET_DATA_MEMBER, node, "arm"),
    };
    PAnimationChannelTargetBindScene binder(&m_root);
    const Records records = Bind(binder, targets);
    EXPECT_EQ(records[0].m_kind, PAnimationNetworkInstanceTarget::MEMORY);
    EXPECT_EQ(records[0].m_address, &m_hand.m_localMatrix);
    // The node's whole local matrix is bound: 4 x 4 floats of 4 bytes make 64.
    EXPECT_EQ(records[0].m_size, 64u);
    EXPECT_EQ(records[1].m_kind, 0u);
    EXPECT_EQ(records[2].m_address, &m_leg.m_localMatrix);
    EXPECT_EQ(records[3].m_kind, 0u);
    // The starting node itself takes part in the search, not just the nodes below it.
    EXPECT_EQ(records[4].m_address, &m_root.m_localMatrix);
    EXPECT_EQ(records[5].m_kind, 0u);
    EXPECT_EQ(records[6].m_kind, 0u);

    // The walk stays below its node: the arm's binder sees no leg.
    PAnimationChannelTargetBindScene armBinder(&m_arm);
    const Records fromArm = Bind(armBinder, targets);
    EXPECT_EQ(fromArm[0].m_address, &m_hand.m_localMatrix);
    EXPECT_EQ(fromArm[2].m_kind, 0u);
    // The root lies above the arm, so the search that starts at the arm does not find it.
    EXPECT_EQ(fromArm[4].m_kind, 0u);
}

TEST_F(TargetBinding, NullRecordsOrTargetsWithACountAreRefused) {
    // Each binder is built with a null object or buffer where it takes one, which its constructor
    // accepts. The checks below are thus about the arrays passed to bind.
    PAnimationChannelTargetBindScene scene(nullptr);
    PAnimationChannelTargetBindDataMember member(GetTypeDescriptor<PBindHolderT>(), nullptr);
    PAnimationChannelTargetBindShaderParameter shader(nullptr);
    PAnimationChannelTargetBindFunction function(GetTypeDescriptor<PBindHolderT>());
    PAnimationChannelTargetBindMethod method(GetTypeDescriptor<PBindHolderT>(), nullptr);
    PAnimationChannelTargetBindSceneToMeshInstance mesh(nullptr);
    PAnimationChannelTarget target;
    PAnimationNetworkInstanceTarget record{};
    for (PAnimationChannelTargetBind* binder : std::vector<PAnimationChannelTargetBind*>{
             &scene, &member, &shader, &function, &method, &mesh}) {
        EXPECT_EQ(binder->bind(nullptr, &target, 1), PE_NULL_POINTER);
        EXPECT_EQ(binder->bind(&record, nullptr, 1), PE_NULL_POINTER);
        // With a count of 0 there is nothing to read or write, so null arrays are fine and the
        // call succeeds.
        EXPECT_EQ(binder->bind(nullptr, nullptr, 0), PE_NOERR);
    }
}

// The object is a PBindDerivedT, while most targets name PBindHolderT. They still bind because
// that is a base of the binder's class, whereas a target naming PNode, which is not, is skipped.
TEST_F(TargetBinding, MemberPathsResolveEmbeddedMembersAndArrayElements) {
    PBindDerivedT holder;
    // The list needs its elements before binding, because the record stores the address of an
    // element and index 1 requires a size of at least 2.
    ASSERT_EQ(holder.m_list.resize(2), PE_NOERR);
    PClassDescriptor* holderClass = GetTypeDescriptor<PBindHolderT>();
    const std::vector<PAnimationChannelTarget> targets = {
        Target(PANIMATION_TARGET_DATA_MEMBER, holderClass, "m_inner.m_gain"),
        Target(PANIMATION_TARGET_DATA_MEMBER, holderClass, "m_fixed", 2),
        Target(PANIMATION_TARGET_DATA_MEMBER, holderClass, "m_list", 1),
        Target(PANIMATION_TARGET_DATA_MEMBER, holderClass, "m_link"),
        Target(PANIMATION_TARGET_DATA_MEMBER, holderClass, "m_colour"),
        Target(PANIMATION_TARGET_DATA_MEMBER, GetTypeDescriptor<PBindDerivedT>(), "m_extra"),
        Target(PANIMATION_TARGET_DATA_MEMBER, holderClass, "m_inner.m_missing"),
        Target(PANIMATION_TARGET_DATA_MEMBER, holderClass, "m_link.m_gain"),  // not followed
        Target(PANIMATION_TARGET_DATA_MEMBER, holderClass, ""),
        Target(PANIMATION_TARGET_DATA_MEMBER, GetTypeDescriptor<PNode>(), "m_name"),  // not a base of the class
    };
    PAnimationChannelTargetBindDataMember binder(GetTypeDescriptor<PBindDerivedT>(), &holder);
    const Records records = Bind(binder, targets);
    // The expected entries match the first six targets by position, and the four targets after
    // them have to stay unbound. A new bindable target therefore belongs before
    // "m_inner.m_missing", with its entry at the same place here.
    const struct {
        void* address;
        uint32_t size;
    } expected[] = {{&holder.m_inner.m_gain, 4}, {&holder.m_fixed[2], 4}, {&holder.m_list[1], 4},
                    {&holder.m_link, 8},          {&holder.m_colour, 16}, {&holder.m_extra, 4}};
    for (uint32_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(records[i].m_kind, PAnimationNetworkInstanceTarget::MEMORY) << i;
        EXPECT_EQ(records[i].m_address, expected[i].address) << i;
        EXPECT_EQ(records[i].m_size, expected[i].size) << i;
    }
    // These four fail for different reasons: an unknown inner member, a path through a pointer, an
    // empty path and an unrelated class. Bind still returned PE_NOERR, so an unresolved target
    // does not make the whole call fail.
    for (uint32_t i = uint32_t(std::size(expected)); i < targets.size(); ++i) EXPECT_EQ(records[i].m_kind, 0u) << i;
}

TEST_F(TargetBinding, AnArrayIndexPastTheEndIsReportedAndLeftUnbound) {
    PBindHolderT holder;
    PClassDescriptor* holderClass = GetTypeDescriptor<PBindHolderT>();
    const std::vector<PAnimationChannelTarget> targets = {
        Target(PANIMATION_TARGET_DATA_MEMBER, holderClass, "m_fixed", 5),
    };
    // Capturing has to start before the bind, since the message is printed during that call.
    testsupport::CapturedOutput output;
    PAnimationChannelTargetBindDataMember binder(holderClass, &holder);
    const Records records = Bind(binder, targets);
    EXPECT_EQ(records[0].m_kind, 0u);
    // The array has 3 elements, so 0 to 2 are valid and 5 is past the end. The message names the
    // class, the member and both numbers, and the call as a whole still succeeds.
    EXPECT_NE(output.take().find("Not binding PBindHolderT:m_fixed because array index (5) exceeds array size (3)"),
              std::string::npos);
}

// With a null object in the binder, the object comes from the target. The first and third targets
// carry one and bind; the second has neither source and stays unbound.
TEST_F(TargetBinding, WithoutAnObjectTheTargetsOwnObjectIsUsed) {
    PBindHolderT holder;
    PClassDescriptor* holderClass = GetTypeDescriptor<PBindHolderT>();
    const std::vector<PAnimationChannelTarget> targets = {
        Target(PANIMATION_TARGET_DATA_MEMBER, holderClass, "m_flags", 0, &holder),
        Target(PANIMATION_TARGET_DATA_MEMBER, holderClass, "m_flags"),
        Target(PANIMATION_TARGET_METHOD, holderClass, "setColour", 0, &holder),
    };
    PAnimationChannelTargetBindDataMember members(holderClass, nullptr);
    PAnimationChannelTargetBindMethod methods(holderClass, nullptr);
    Records records = Bind(members, targets);
    // The same records go through a second binder. It fills in the method target and leaves the
    // data-member record from the first pass as it was, which is what lets several binders share
    // one array.
    ASSERT_EQ(methods.bind(records.data(), targets.data(), uint32_t(targets.size())), PE_NOERR);
    EXPECT_EQ(records[0].m_address, &holder.m_flags);
    EXPECT_EQ(records[1].m_kind, 0u);
    EXPECT_EQ(records[2].m_kind, PAnimationNetworkInstanceTarget::METHOD);
    // The record keeps the object as a PBase pointer, so the holder is converted to the same type
    // before comparing.
    EXPECT_EQ(records[2].m_object, static_cast<PBase*>(&holder));
}

// A signature mismatch prints a warning but does not stop the binding: setLevel and Count end up
// with the same kinds as setColour and Pulse. Code that later uses such a record cannot take the
// kind as proof that the parameter type is right.
TEST_F(TargetBinding, MethodsAndFunctionsBindAndAWrongSignatureOnlyWarns) {
    PBindDerivedT holder;
    PClassDescriptor* derived = GetTypeDescriptor<PBindDerivedT>();
    PClassDescriptor* holderClass = GetTypeDescriptor<PBindHolderT>();
    const std::vector<PAnimationChannelTarget> targets = {
        Target(PANIMATION_TARGET_METHOD, holderClass, "setColour"),
        Target(PANIMATION_TARGET_METHOD, holderClass, "setLevel"),
        Target(PANIMATION_TARGET_FUNCTION, holderClass, "Pulse"),
        Target(PANIMATION_TARGET_FUNCTION, holderClass, "Count"),
        Target(PANIMATION_TARGET_METHOD, holderClass, "missing"),
        Target(PANIMATION_TARGET_FUNCTION, holderClass, "setColour"),  // a method, not a function
    };
    testsupport::CapturedOutput output;
    // Binder class and object are of the derived type, while the targets name the base that
    // declares the methods and functions.
    PAnimationChannelTargetBindMethod methods(derived, &holder);
    PAnimationChannelTargetBindFunction functions(derived);
    Records records = Bind(methods, targets);
    ASSERT_EQ(functions.bind(records.data(), targets.data(), uint32_t(targets.size())), PE_NOERR);

    EXPECT_EQ(records[0].m_kind, PAnimationNetworkInstanceTarget::METHOD);
    // The record points to the very descriptor that the declaring class returns for this name, so
    // the comparison is by identity.
    EXPECT_EQ(records[0].m_method, holderClass->findMethod("setColour"));
    EXPECT_EQ(records[0].m_object, static_cast<PBase*>(&holder));
    EXPECT_EQ(records[1].m_kind, PAnimationNetworkInstanceTarget::METHOD);
    EXPECT_EQ(records[2].m_kind, PAnimationNetworkInstanceTarget::FUNCTION);
    EXPECT_EQ(records[2].m_function, holderClass->findFunction("Pulse"));
    EXPECT_EQ(records[3].m_kind, PAnimationNetworkInstanceTarget::FUNCTION);
    EXPECT_EQ(records[4].m_kind, 0u);
    // The name exists, but setColour is registered as a method, and the function binder looks
    // among functions.
    EXPECT_EQ(records[5].m_kind, 0u);
    // The output is taken once and kept, because four searches run over the same text.
    const std::string printed = output.take();
    EXPECT_NE(printed.find("Bound method setLevel does not take a single const Vectormath::Aos::Vector4 * parameter"),
              std::string::npos);
    EXPECT_NE(printed.find("Bound function Count does not take a single const Vectormath::Aos::Vector4 * parameter"),
              std::string::npos);
    // Names with the right signature must not appear in the output. This also covers the last
    // target, which asks for setColour as a function and is left unbound without a message.
    EXPECT_EQ(printed.find("setColour"), std::string::npos);
    EXPECT_EQ(printed.find("Pulse"), std::string::npos);
}

// A 96-byte parameter buffer: gloss@32 (4), tint@48 (16), edge@92 (8, past
// the end), low@2 (4, inside the size word), head@8 (16, over the header's
// variant and definitions) and tex@64 (a texture's record).
class ShaderParameters : public TargetBinding {
protected:
    void SetUp() override {
        TargetBinding::SetUp();
        // The definitions array gets its full size first, because define writes to existing slots
        // and does not append.
        ASSERT_EQ(m_variant.m_tweakableShaderParameterDefinitions.resize(6), PE_NOERR);
        define(0, "gloss", 32, 4);
        define(1, "tint", 48, 16);
        define(2, "edge", 92, 8);
        define(3, "low", 2, 4);
        define(4, "head", 8, 16);
        define(5, "tex", 64, 24);
        // By position alone tex would fit: 64 + 24 = 88, which is within 96 and clear of the
        // header. It is the parameter type set here that makes the binder leave it out.
        m_variant.m_tweakableShaderParameterDefinitions[5].m_parameterType = 66;
        // The header object is constructed at the start of the raw storage, so parameter offsets
        // count from the header's first byte. The size is that of the whole block, header
        // included, and the variant is where the binder finds the definitions by name.
        m_buffer = ::new (m_storage) PParameterBuffer();
        m_buffer->m_parameterBufferSize = sizeof(m_storage);
        m_buffer->m_effectVariant = &m_variant;
    }
    // The object lives in storage owned by the fixture, so it is destroyed by an explicit
    // destructor call and there is nothing to delete.
    void TearDown() override { m_buffer->~PParameterBuffer(); }
    void define(uint32_t i, const char* name, uint16_t offset, uint16_t size) {
        PRendering::PShaderParameterDefinition& definition = m_variant.m_tweakableShaderParameterDefinitions[i];
        ASSERT_EQ(definition.m_name.assign(name), PE_NOERR);
        definition.m_bufferLoc.m_offset = offset;
        definition.m_bufferLoc.m_size = size;
    }
    uint8_t* at(uint32_t offset) { return m_storage + offset; }

    // Declared before m_variant, whose initialiser takes its address, so the effect is constructed
    // first and destroyed last.
    PRendering::PEffect m_effect;
    PRendering::PEffectVariant m_variant{&m_effect};
    // The alignment suits the header placed at the start and also puts tint, at offset 48, on a
    // 16-byte boundary.
    alignas(16) uint8_t m_storage[96];
    PParameterBuffer* m_buffer = nullptr;
};

// A parameter binds when its whole range lies after the header and within the 96 bytes. For gloss
// 32 + 4 = 36 and for tint 48 + 16 = 64 both fit, but edge ends at 92 + 8 = 100. Binding low or
// head would let an animated value overwrite the buffer's own size, variant or definitions.
TEST_F(ShaderParameters, ParametersInsideTheBufferBindThroughABufferOrAMaterial) {
    PMaterial material(&m_variant, m_buffer);
    PClassDescriptor* materialClass = GetTypeDescriptor<PMaterial>();
    const std::vector<PAnimationChannelTarget> targets = {
        Target(PANIMATION_TARGET_SHADER_PARAMETER, materialClass, "gloss", 0, &material),
        Target(PANIMATION_TARGET_SHADER_PARAMETER, GetTypeDescriptor<PParameterBuffer>(), "tint", 0, m_buffer),
        Target(PANIMATION_TARGET_SHADER_PARAMETER, materialClass, "edge", 0, &material),
        Target(PANIMATION_TARGET_SHADER_PARAMETER, materialClass, "low", 0, &material),
        Target(PANIMATION_TARGET_SHADER_PARAMETER, materialClass, "head", 0, &material),
        Target(PANIMATION_TARGET_SHADER_PARAMETER, materialClass, "tex", 0, &material),
        Target(PANIMATION_TARGET_SHADER_PARAMETER, materialClass, "missing", 0, &material),
        Target(PANIMATION_TARGET_SHADER_PARAMETER, GetTypeDescriptor<PBindHolderT>(), "gloss", 0, &material),
    };
    // Without a buffer of its own, the binder takes the object from each target. The target's
    // class tells it whether that object is a parameter buffer or a material that leads to one.
    PAnimationChannelTargetBindShaderParameter fromTargets(nullptr);
    const Records records = Bind(fromTargets, targets);
    EXPECT_EQ(records[0].m_address, at(32));
    EXPECT_EQ(records[0].m_size, 4u);
    EXPECT_EQ(records[1].m_address, at(48));
    EXPECT_EQ(records[1].m_size, 16u);
    // Past the end, the size word, the header and a record are never bound.
    for (uint32_t i = 2; i < targets.size(); ++i) EXPECT_EQ(records[i].m_kind, 0u) << i;

    // A binder with its own buffer binds every shader-parameter target into it.
    PAnimationChannelTargetBindShaderParameter intoBuffer(m_buffer);
    const Records direct = Bind(intoBuffer, targets);
    // The last target names PBindHolderT, so it stayed unbound above. With a buffer given, the
    // target's class and object no longer count, and "gloss" is found by name at offset 32.
    EXPECT_EQ(direct[7].m_address, at(32));
}

// An entity's objects: a node tree, a mesh instance whose skeleton names
// "hand" and "spine", and an animatable object.
class InstanceList : public SceneTree {
protected:
    // The tree is built first. The mesh then gets three matrices, with pose, parent and name
    // arrays of equal length, before the instance is created from it. The name "hand" exists both
    // as a node and as a matrix, while "spine" is a matrix only.
    void SetUp() override {
        SceneTree::SetUp();
        const char* names[] = {"hand", "spine", ""};
        ASSERT_EQ(m_mesh.m_defaultPose.resize(3), PE_NOERR);
        ASSERT_EQ(m_mesh.m_matrixParents.resize(3), PE_NOERR);
        ASSERT_EQ(m_mesh.m_matrixNames.resize(3), PE_NOERR);
        for (uint32_t i = 0; i < 3; ++i) ASSERT_EQ(m_mesh.m_matrixNames[i].assign(names[i]), PE_NOERR);
        m_meshInstance = std::make_unique<PMeshInstance>(&m_mesh);
        add(&m_root, GetTypeDescriptor<PNode>());
        add(m_meshInstance.get(), GetTypeDescriptor<PMeshInstance>());
        add(&m_holder, GetTypeDescriptor<PBindHolderT>());
        m_blender.m_animationSet = &m_set;
    }
    // Stores the class descriptor next to the pointer, as bindTargets receives a list of mixed
    // objects. The list does not own them; they are members of the fixture.
    void add(PBase* object, PClassDescriptor* objectClass) {
        PTypedObject entry;
        entry.m_object = object;
        entry.m_classDescriptor = objectClass;
        ASSERT_EQ(m_instances.append(entry), PE_NOERR);
    }
    void setTargets(const std::vector<PAnimationChannelTarget>& targets) {
        ASSERT_EQ(m_set.m_targets.resize(uint32_t(targets.size())), PE_NOERR);
        for (uint32_t i = 0; i < targets.size(); ++i) m_set.m_targets[i] = targets[i];
    }
    // Record i belongs to target i of the set, so the tests can use the order in which they listed
    // the targets.
    const PAnimationNetworkInstanceTarget& record(uint32_t i) const { return m_network.m_instanceTargetNodes[i]; }

    PGeometry::PMesh m_mesh;
    // Held by pointer because the instance is built from the mesh, which SetUp has to fill first.
    std::unique_ptr<PMeshInstance> m_meshInstance;
    PBindHolderT m_holder;
    PArray<PTypedObject, 8> m_instances;
    PAnimationSet m_set;
    PAnimationTargetBlenderController m_blender;
    PAnimationNetworkInstance m_network;
};

// One call runs the whole set of binders over the instance list. The "hand" target goes to the
// scene node although the skeleton has that name too, and "spine", which no node carries, falls
// through to the mesh instance.
TEST_F(InstanceList, NodesWinOverSkeletonMatricesAndEachKindFindsItsObjects) {
    PClassDescriptor* node = GetTypeDescriptor<PNode>();
    PClassDescriptor* holderClass = GetTypeDescriptor<PBindHolderT>();
    setTargets({
        Target(PANIMATION_TARGET_SCENE_NODE, node, "hand"),
        Target(PANIMATION_TARGET_SCENE_NODE, node, "spine"),
        Target(PANIMATION_TARGET_DATA_MEMBER, holderClass, "m_flags"),
        Target(PANIMATION_TARGET_METHOD, holderClass, "setColour"),
        Target(PANIMATION_TARGET_FUNCTION, holderClass, "Pulse"),
        Target(PANIMATION_TARGET_SCENE_NODE, node, "nowhere"),
    });
    ASSERT_EQ(PAnimationNetworkInstance::bindTargets(&m_network, &m_blender, &m_set, &m_instances), PE_NOERR);
    // There is one record per target, including the one that finds nothing.
    ASSERT_EQ(m_network.m_instanceTargetNodes.getCount(), 6u);
    EXPECT_EQ(record(0).m_address, &m_hand.m_localMatrix);
    // "spine" is entry 1 of the matrix names, so it binds to entry 1 of the instance's current
    // pose, again a 64-byte matrix.
    EXPECT_EQ(record(1).m_address, &m_meshInstance->m_currentPose[1]);
    EXPECT_EQ(record(1).m_size, 64u);
    EXPECT_EQ(record(2).m_address, &m_holder.m_flags);
    EXPECT_EQ(record(3).m_kind, PAnimationNetworkInstanceTarget::METHOD);
    EXPECT_EQ(record(3).m_object, static_cast<PBase*>(&m_holder));
    EXPECT_EQ(record(4).m_kind, PAnimationNetworkInstanceTarget::FUNCTION);
    // A target without a match is left at kind 0, and bindTargets still reports success.
    EXPECT_EQ(record(5).m_kind, 0u);
    // The instance remembers which set it was bound to; the next test depends on this to skip a
    // repeated bind.
    EXPECT_EQ(m_network.getBoundSet(), &m_set);
}

TEST_F(InstanceList, BindingTheSameSetAgainRunsNoBinder) {
    setTargets({Target(PANIMATION_TARGET_SCENE_NODE, GetTypeDescriptor<PNode>(), "leg")});
    ASSERT_EQ(PAnimationNetworkInstance::bindTargets(&m_network, &m_blender, &m_set, &m_instances), PE_NOERR);
    EXPECT_EQ(record(0).m_address, &m_leg.m_localMatrix);
    // The name "leg" now moves from one node to the other, so a fresh search would give a
    // different address from the one already recorded.
    m_leg.setName("shin");
    m_arm.setName("leg");
    ASSERT_EQ(PAnimationNetworkInstance::bindTargets(&m_network, &m_blender, &m_set, &m_instances), PE_NOERR);
    // The set is the same as before, so the old record stays, even though its node is now called
    // "shin". Whoever renames nodes after binding has to reset the instance for the change to take
    // effect.
    EXPECT_EQ(record(0).m_address, &m_leg.m_localMatrix);
    // After a reset the set is bound afresh.
    ASSERT_EQ(m_network.reset(), PE_NOERR);
    ASSERT_EQ(PAnimationNetworkInstance::bindTargets(&m_network, &m_blender, &m_set, &m_instances), PE_NOERR);
    // The reset forgot the bound set, so the search ran again and found the arm under its new
    // name.
    EXPECT_EQ(record(0).m_address, &m_arm.m_localMatrix);
}

}  // namespace
}  // namespace bindingtest
