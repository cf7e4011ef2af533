// The particle-effect kit: effect descriptions read back as written and
// refused when cut or corrupt; instances that emit, die out and finish, stop
// early, and keep their memory in the hook; the device on its allocator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EffectKitWriter.h"
#include "effectkit/EffectKit.h"

namespace {

using namespace platform::effectkit;

EffectDescription Sample(int32_t emit, int32_t life, int32_t perFrame = 2) {
    EffectDescription effect;
    effect.name = "blood_hit00_red";
    effect.texture = "blood_00";
    effect.emitFrames = emit;
    effect.particleFrames = life;
    effect.particlesPerFrame = perFrame;
    effect.size = 1.5f;
    effect.colour[1] = 0.25f;
    return effect;
}

int32_t g_hookAllocations = 0;

bool CountingHook(MemoryHookRequest& request) {
    if (request.operation == 0) {
        request.result = new uint8_t[request.size];
        ++g_hookAllocations;
        return true;
    }
    if (request.operation == 1) {
        delete[] static_cast<uint8_t*>(request.block);
        --g_hookAllocations;
        return true;
    }
    return false;
}

TEST(EffectDescription, ReadsWhatTheWriterWrote) {
    for (const char* texture : {"blood_00", ""}) {
        EffectDescription written = Sample(6, 20);
        written.texture = texture;
        const std::vector<uint8_t> bytes = tools::effectkit::WriteEffectDescription(written);
        EffectDescription read;
        std::string error;
        ASSERT_TRUE(ReadEffectDescription(bytes.data(), bytes.size(), read, error)) << error;
        EXPECT_EQ(read.name, written.name);
        EXPECT_EQ(read.texture, written.texture);
        EXPECT_EQ(read.emitFrames, 6);
        EXPECT_EQ(read.particleFrames, 20);
        EXPECT_EQ(read.particlesPerFrame, 2);
        EXPECT_FLOAT_EQ(read.size, 1.5f);
        EXPECT_FLOAT_EQ(read.colour[1], 0.25f);
    }
}

TEST(EffectDescription, RefusesCutAndCorruptBytes) {
    const std::vector<uint8_t> good = tools::effectkit::WriteEffectDescription(Sample(6, 20));
    auto putWord = [](std::vector<uint8_t>& bytes, size_t at, uint32_t word) { std::memcpy(&bytes[at], &word, 4); };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 10)});
    cases.push_back({"record cut", std::vector<uint8_t>(good.begin(), good.begin() + 30)});
    cases.push_back({"text table cut", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    auto changed = [&](const char* what, size_t at, uint32_t word) {
        std::vector<uint8_t> bytes = good;
        putWord(bytes, at, word);
        cases.push_back({what, bytes});
    };
    changed("magic", 0, 0x12345678);
    changed("version", 4, 2);
    changed("record size", 8, 36);
    changed("name outside the table", 16, 1000);
    changed("texture outside the table", 20, 1000);
    changed("negative emit frames", 24, uint32_t(-1));
    changed("no particle frames", 28, 0);
    changed("too many particles", 32, 100000);
    {
        std::vector<uint8_t> bytes(good.begin(), good.end() - 1);
        bytes.push_back('x');  // the last text loses its NUL
        cases.push_back({"unterminated text", bytes});
    }
    for (const Case& c : cases) {
        EffectDescription read;
        std::string error;
        EXPECT_FALSE(ReadEffectDescription(c.bytes.data(), c.bytes.size(), read, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

class EffectInstance : public ::testing::Test {
protected:
    void SetUp() override { SetMemoryHook(CountingHook); }
    void TearDown() override {
        SetMemoryHook(nullptr);
        EXPECT_EQ(g_hookAllocations, 0);
        EXPECT_EQ(platform::effectkit::testing::LiveInstanceCount(), 0);
    }
    static bool Make(InstanceRecord& instance, const EffectDescription& effect) {
        const std::vector<uint8_t> bytes = tools::effectkit::WriteEffectDescription(effect);
        return MakeInstance(instance, bytes.data(), bytes.size());
    }
    static void Advance(InstanceRecord& instance, float frames) {
        static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        UpdateInstance(instance, {frames, 1.0f, kIdentity});
    }
};

TEST_F(EffectInstance, EmitsThenDiesOutAndFinishes) {
    InstanceRecord instance;
    ASSERT_TRUE(Make(instance, Sample(3, 5)));
    EXPECT_EQ(g_hookAllocations, 1);
    EXPECT_EQ(NextPendingReference(instance), 0);
    // Frame by frame: born on frames 0-2, each lives 5 frames.
    const int32_t expected[] = {2, 4, 6, 6, 6, 4, 2, 0};
    for (int32_t frame = 0; frame < 8; ++frame) {
        EXPECT_EQ(LiveParticleCount(instance), expected[frame]) << "frame " << frame;
        EXPECT_EQ(IsFinished(instance), frame >= 7) << "frame " << frame;
        Advance(instance, 1.0f);
    }
    EXPECT_TRUE(IsFinished(instance));
    DestroyInstance(instance);
    EXPECT_EQ(instance.description, nullptr);
}

TEST_F(EffectInstance, StoppedEmitterFinishesWhenItsParticlesDie) {
    InstanceRecord instance;
    ASSERT_TRUE(Make(instance, Sample(600, 10)));
    Advance(instance, 4.0f);
    StopEmission(instance);
    Advance(instance, 8.0f);
    EXPECT_FALSE(IsFinished(instance));
    EXPECT_GT(LiveParticleCount(instance), 0);
    Advance(instance, 1.0f);
    EXPECT_TRUE(IsFinished(instance));
    EXPECT_EQ(LiveParticleCount(instance), 0);
    DestroyInstance(instance);
}

TEST_F(EffectInstance, BurstEmitsOnce) {
    InstanceRecord instance;
    ASSERT_TRUE(Make(instance, Sample(0, 30, 4)));
    EXPECT_EQ(LiveParticleCount(instance), 4);
    Advance(instance, 29.5f);
    EXPECT_EQ(LiveParticleCount(instance), 4);
    EXPECT_FALSE(IsFinished(instance));
    Advance(instance, 0.5f);
    EXPECT_TRUE(IsFinished(instance));
    DestroyInstance(instance);
}

TEST_F(EffectInstance, NothingIsMadeOfBadBytesOrWithoutTheHook) {
    InstanceRecord instance;
    const uint8_t junk[20] = {1, 2, 3};
    EXPECT_FALSE(MakeInstance(instance, junk, sizeof(junk)));
    EXPECT_TRUE(IsFinished(instance));
    SetMemoryHook(nullptr);
    EXPECT_FALSE(Make(instance, Sample(3, 5)));
    DestroyInstance(instance);  // harmless on an empty record
}

class CountingAllocator : public gxd::MemoryAllocatorInterface {
public:
    void* Allocate(const gxd::AllocateRequest& request) override {
        ++m_blocks;
        return ::operator new(request.size);
    }
    void Free(const gxd::FreeRequest& request) override {
        --m_blocks;
        ::operator delete(request.block);
    }
    int32_t m_blocks = 0;
};

TEST(EffectDevice, LivesOnItsAllocatorAndKeepsItsSettings) {
    CountingAllocator allocator;
    gxd::GraphicsDevice* device = gxd::CreateDevice(allocator);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(allocator.m_blocks, 1);
    EXPECT_EQ(platform::effectkit::testing::LiveDeviceCount(), 1);
    EXPECT_EQ(gxd::GetDeviceSettings(device), nullptr);
    EXPECT_FALSE(gxd::InitializeDevice(device, gxd::DeviceSettings{}));
    gxd::DeviceSettings settings;
    int fake = 0;
    settings.device = reinterpret_cast<platform::d3d11::ID3D11Device*>(&fake);
    settings.context = reinterpret_cast<platform::d3d11::ID3D11DeviceContext*>(&fake);
    settings.value = 1;
    ASSERT_TRUE(gxd::InitializeDevice(device, settings));
    ASSERT_NE(gxd::GetDeviceSettings(device), nullptr);
    EXPECT_EQ(gxd::GetDeviceSettings(device)->value, 1);
    gxd::DestroyDevice(device);
    EXPECT_EQ(allocator.m_blocks, 0);
    EXPECT_EQ(platform::effectkit::testing::LiveDeviceCount(), 0);
}

}  // namespace
