// Scene render pass types: the registry of static and run-time types, its
// dense numbering and the rendering module's part in it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Rendering/ZodivRenderingUtility.h"
#include "TestSupport.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using testsupport::CapturedOutput;

// Walks the linked list from its head, so static and run-time types both count. The tests compare
// this with an earlier or indexed count instead of a fixed number, because the total depends on
// which types are registered at that moment.
int RegistryLength() {
    int count = 0;
    for (auto* node = PSceneRenderPassType::Registry().m_head; node; node = node->m_next) ++count;
    return count;
}

// Compares names exactly, case included, unlike the lookups below. It walks the whole list, so a
// second node of the same name shows up here even if a lookup would stop at the first.
int CountNamed(const char* name) {
    int count = 0;
    for (auto* node = PSceneRenderPassType::Registry().m_head; node; node = node->m_next)
        count += std::string(node->m_name) == name;
    return count;
}

TEST(SceneRenderPassType, CoreTypesAreRegisteredOnceAndRefuseDuplicates) {
    for (const char* name : {"Opaque", "Transparent", "Shadow", "ShadowTransparent", "DeferredRender", "NULL"}) {
        PSceneRenderPassType* type = PSceneRenderPassType::FindObject(name);
        ASSERT_NE(type, nullptr) << name;
        EXPECT_FALSE(type->m_dynamic);
    }
    // Addresses are compared: the lookup must give the very object the accessor returns, not an
    // equal copy.
    EXPECT_EQ(PSceneRenderPassType::FindObject("Opaque"), &GetOpaquePassType());
    EXPECT_EQ(PSceneRenderPassType::FindObject("NULL"), &GetNullPassType());

    CapturedOutput out;
    // Taken before either object is constructed, so the later check covers the constructors as
    // well as the explicit RegisterObject calls.
    const int before = RegistryLength();
    PSceneRenderPassType second("Opaque", false);
    EXPECT_EQ(PSceneRenderPassType::RegisterObject(&second), PE_DUPLICATE);
    PSceneRenderPassType nameless(nullptr, false);
    EXPECT_EQ(PSceneRenderPassType::RegisterObject(&nameless), PE_INSUFFICIENT_DATA);
    EXPECT_EQ(RegistryLength(), before);
    EXPECT_EQ(CountNamed("Opaque"), 1);
    EXPECT_EQ(PSceneRenderPassType::FindObject("Opaque"), &GetOpaquePassType());
    out.take();
}

TEST(SceneRenderPassType, RunTimeTypesAreFoundIgnoringCaseAndGoAtShutDown) {
    CapturedOutput out;
    // Differing only in case from a static type, the name resolves to that type. The empty output
    // below shows that neither this call nor the null one took the allocating path.
    EXPECT_EQ(PSceneRenderPassType::FindOrCreateDynamic("opaque"), &GetOpaquePassType());
    EXPECT_EQ(PSceneRenderPassType::FindOrCreateDynamic(nullptr), nullptr);
    EXPECT_EQ(out.take(), "");

    PSceneRenderPassType* glow = PSceneRenderPassType::FindOrCreateDynamic("GlowOverlay");
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(out.take(),
              "PNamedSemanticDynamic::FindOrCreateDynamic : Performance warning - allocating freelist on demand "
              "for 'GlowOverlay'.\n");
    EXPECT_TRUE(glow->m_dynamic);
    // -1 marks a type that has no number yet; creation alone does not assign one.
    EXPECT_EQ(glow->m_index, -1);
    EXPECT_STREQ(glow->m_name, "GlowOverlay");
    EXPECT_EQ(PSceneRenderPassType::FindOrCreateDynamic("GLOWOVERLAY"), glow);
    EXPECT_EQ(out.take(), "");
    // Cluster files resolve stored names the same way.
    EXPECT_EQ(GetTypeDescriptor<PSceneRenderPassType>()->findObject("glowoverlay"), glow);

    // A name that does not fit the 64-byte name block makes no type.
    const std::string tooLong(64, 'x');
    // 64 characters and the terminating zero need 65 bytes, one more than the block holds.
    EXPECT_EQ(PSceneRenderPassType::FindOrCreateDynamic(tooLong.c_str()), nullptr);
    out.take();

    // GlowOverlay is the one run-time type expected here, hence the minus one. This relies on
    // other tests deleting the run-time types they create.
    const int statics = RegistryLength() - 1;
    PSceneRenderPassType::DeleteDynamicTypes();
    EXPECT_EQ(RegistryLength(), statics);
    EXPECT_EQ(PSceneRenderPassType::FindObject("GlowOverlay"), nullptr);
    EXPECT_NE(PSceneRenderPassType::FindObject("Shadow"), nullptr);
}

TEST(SceneRenderPassType, IndicesAreDenseNewestFirstAndFrozenByVariantLookups) {
    // Construction alone registers the type, so it must come before AssignIndices to be numbered
    // at the head.
    PSceneRenderPassType extra("IndexProbe", false);
    ASSERT_EQ(PSceneRenderPassType::AssignIndices(), PE_NOERR);
    const int count = RegistryLength();
    EXPECT_EQ(PSceneRenderPassType::GetIndexedCount(), uint32_t(count));
    EXPECT_EQ(extra.m_index, 0);  // the newest registration is the head
    std::set<int32_t> seen;
    int32_t expected = 0;
    for (auto* node = PSceneRenderPassType::Registry().m_head; node; node = node->m_next) {
        EXPECT_EQ(static_cast<PSceneRenderPassType*>(node)->m_index, expected++);
        seen.insert(static_cast<PSceneRenderPassType*>(node)->m_index);
    }
    EXPECT_EQ(int(seen.size()), count);

    // A later type waits for the next numbering.
    CapturedOutput out;
    // This becomes the new head, yet existing numbers do not shift until the next AssignIndices.
    PSceneRenderPassType* late = PSceneRenderPassType::FindOrCreateDynamic("LateProbe");
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->m_index, -1);

    PSceneRenderPassType::FreezeIndices();
    const int32_t opaque = GetOpaquePassType().m_index;
    // While frozen, numbering is refused and changes nothing: Opaque keeps its number and the late
    // type stays at -1.
    EXPECT_EQ(PSceneRenderPassType::AssignIndices(), PE_DUPLICATE);
    EXPECT_EQ(GetOpaquePassType().m_index, opaque);
    EXPECT_EQ(late->m_index, -1);

    // Releasing drops both the count and the freeze, which lets the next AssignIndices succeed.
    PSceneRenderPassType::ReleaseIndices();
    EXPECT_EQ(PSceneRenderPassType::GetIndexedCount(), 0u);
    EXPECT_FALSE(PSceneRenderPassType::IndicesFrozen());
    EXPECT_EQ(PSceneRenderPassType::AssignIndices(), PE_NOERR);
    // The late type is now ahead of IndexProbe in the list, so it takes 0 and IndexProbe moves
    // from 0 to 1.
    EXPECT_EQ(late->m_index, 0);
    PSceneRenderPassType::DeleteDynamicTypes();
    out.take();
}

TEST(SceneRenderPassType, TheRenderingModuleNumbersAtStartAndForgetsAtShutDown) {
    PUtilityRendering module;
    ASSERT_EQ(module.initialize(), PE_NOERR);
    EXPECT_EQ(PSceneRenderPassType::GetIndexedCount(), uint32_t(RegistryLength()));
    EXPECT_GE(GetNullPassType().m_index, 0);

    CapturedOutput out;
    ASSERT_NE(PSceneRenderPassType::FindOrCreateDynamic("ModuleProbe"), nullptr);
    // Frozen on purpose before the shutdown: terminate has to lift the freeze too, or numbering at
    // the next initialize would be refused.
    PSceneRenderPassType::FreezeIndices();
    EXPECT_EQ(module.terminate(), PE_NOERR);
    EXPECT_EQ(PSceneRenderPassType::FindObject("ModuleProbe"), nullptr);
    EXPECT_EQ(PSceneRenderPassType::GetIndexedCount(), 0u);
    EXPECT_FALSE(PSceneRenderPassType::IndicesFrozen());

    // Started again it numbers again; the suite's other users find it running.
    ASSERT_EQ(module.initialize(), PE_NOERR);
    EXPECT_EQ(PSceneRenderPassType::GetIndexedCount(), uint32_t(RegistryLength()));
    out.take();
}

}  // namespace
