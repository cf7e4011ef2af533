// Sample field cluster files, as the field writer makes them, with one byte
// flipped where loading once went wrong: each is refused with an error or
// stands up as a field and goes again, never reading outside what it loaded
// (the sanitizers watch). The bytes around each place are flipped too.
#include <algorithm>
#include <cstdio>

#include "../SampleFieldStage.h"

namespace {

using namespace Zodiv;

class FieldFlips : public SampleFieldTest {
protected:
    void SetUp() override {
        physicstest::PhysicsTest::SetUp();
        m_gameWorld = std::make_unique<CGameWorld>();
    }
};

// Loads the bytes as a stage does and, when they are taken, makes the field
// actor over them, shows it and takes it all down again; false when the
// loader refused them.
bool StandFlippedField(const std::vector<uint8_t>& file) {
    PResult result = PE_NOERR;
    std::unique_ptr<PCluster> cluster = kzrtools::LoadFieldCluster(file, &result);
    if (cluster == nullptr) return false;
    CHash name("flipped_field");
    CAssetEntryParam asset;
    asset.m_name = &name;
    asset.m_cluster = cluster.get();
    asset.m_physicsCluster = cluster.get();
    asset.m_copyFlags = 0;
    auto owner = std::make_unique<CAcrAsset>(asset);
    CActorEntryParam param;
    param.m_asset = owner.get();
    param.m_typeCode = ENTITY_FIELD;
    param.m_typeFromData = 0;
    auto* actor = new TActor;
    actor->Build(name, param);
    if (actor->GetEntity() != nullptr) actor->GetEntity()->RequestShow();
    delete actor;
    owner.reset();
    cluster.reset();
    return true;
}

struct FieldFlip {
    const char* what;
    bool otherByteOrder;
    size_t at;
    uint8_t mask;
    uint8_t was;   // the byte there as the writer lays the file out today
    bool refused;  // what the loader must say then
};

const FieldFlip kFieldFlips[] = {
    {"an array of shader parameters moved one object on, running past its list", false, 68470, 0x01, 0x00, true},
    {"a mesh instance's world matrix filled from a named record of another type", false, 69095, 0x10, 0x00, true},
    {"a list of physics meshes naming their base class: the field copies no such shape", true, 52609, 0x01, 0x8F,
     false},
    {"a joint whose parent lies below the root", true, 55335, 0x01, 0xFF, false},
    {"a collision shape's indices attached off their two-byte boundary", true, 69264, 0x01, 0xB0, false},
};

// The places above lie in the file of the sample field's first six
// surfaces, as it stood before its camera screen joined it.
kzrtools::FieldSource FlippedFieldSource() {
    kzrtools::FieldSource source = kzrtools::MakeSampleField();
    source.m_surfaces.erase(std::remove_if(source.m_surfaces.begin(), source.m_surfaces.end(),
                                           [](const kzrtools::FieldSurface& s) { return s.m_name == "screen"; }),
                            source.m_surfaces.end());
    return source;
}

TEST_F(FieldFlips, FlippedFieldFilesAreRefusedOrStandAndGo) {
    const kzrtools::FieldSource source = FlippedFieldSource();
    ASSERT_EQ(source.m_surfaces.size(), 6u);
    for (const bool other : {false, true}) {
        std::vector<uint8_t> file;
        ASSERT_EQ(kzrtools::WriteFieldCluster(source, file, other), PE_NOERR);
        for (const FieldFlip& flip : kFieldFlips) {
            if (flip.otherByteOrder != other || flip.at >= file.size()) continue;
            SCOPED_TRACE(flip.what);
            std::vector<uint8_t> flipped = file;
            flipped[flip.at] ^= flip.mask;
            const bool stood = StandFlippedField(flipped);
            // A writer that lays the file out otherwise moves the place: the
            // flip is then only watched by the sanitizers.
            if (file[flip.at] == flip.was)
                EXPECT_EQ(stood, !flip.refused);
            else
                std::printf("the sample field's layout moved: byte %zu is no longer %02x\n", flip.at, flip.was);
            for (size_t at = flip.at > 4 ? flip.at - 4 : 0; at <= flip.at + 4 && at < file.size(); ++at) {
                for (const uint8_t mask : {uint8_t(0x01), uint8_t(0x10), uint8_t(0x80), uint8_t(0xFF)}) {
                    std::vector<uint8_t> near = file;
                    near[at] ^= mask;
                    StandFlippedField(near);
                }
            }
        }
    }
}

}  // namespace
