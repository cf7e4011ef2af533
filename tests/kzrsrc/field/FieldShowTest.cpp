// Showing and hiding fields through the manager: the record's clip distances
// and wind, the near clip of a shown field, the steps' order with the slot's
// placement and light, the shown field state, the slot operations, and the
// field state saved while a chapter-select start plays.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ClusterFixture.h"
#include "Field.h"
#include "FieldDataWriter.h"
#include "FieldLinks.h"
#include "FieldManager.h"
#include "FnameTable.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "PackageWriter.h"
#include "ScriptVariables.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"

namespace {

using ShowLog = std::vector<std::string>;

// A field whose steps above this library write into the log.
class LoggedField : public TField {
public:
    LoggedField(const char* name, ShowLog& log) : TField(nullptr, name, 0x5200), m_log(log) {}
    std::pair<int32_t, int32_t> m_savedPair{2, 1};

protected:
    void ShowModels(bool show) override { m_log.push_back(std::string("models ") + (show ? "on" : "off")); }
    void ShowGimmicks(bool show) override { m_log.push_back(std::string("gimmicks ") + (show ? "on" : "off")); }
    void SaveGimmickStates(FieldState& state) override {
        state.m_gimmicks[0] = {m_savedPair.first, m_savedPair.second};
        m_log.push_back(std::string("save ") + GetName());
    }

private:
    ShowLog& m_log;
};

class LoggedPlacement : public FieldPlacementTask {
public:
    explicit LoggedPlacement(ShowLog& log, const char* enemy = nullptr) : m_log(log), m_enemy(enemy) {}
    void ShowStageObjects(bool show) override { m_log.push_back(std::string("objects ") + (show ? "on" : "off")); }
    void Trigger(int32_t kind, int32_t parameter) override {
        m_log.push_back("trigger " + std::to_string(kind) + " " + std::to_string(parameter));
    }
    const char* FindEnemyByOtherName(const char* name) override {
        return std::string(name) == "boss" ? m_enemy : nullptr;
    }
    void SummonEnemies() override { m_log.push_back("summon"); }

private:
    ShowLog& m_log;
    const char* m_enemy;
};

class LoggedLight : public FieldLightTask {
public:
    LoggedLight(const char* name, ShowLog& log) : m_name(name), m_log(log) {}
    void Activate() override { m_log.push_back("light " + m_name); }
    const char* GetLightName() const override { return m_name.c_str(); }

private:
    std::string m_name;
    ShowLog& m_log;
};

class CodeLog : public FieldManagerCallback {
public:
    void OnFieldEvent(vor::TaskEventCode code) override { m_codes.push_back(code); }
    std::vector<vor::TaskEventCode> m_codes;
};

class FieldShow : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StartClusterLoading();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        ASSERT_TRUE(zodivtools::WriteBytes(FIELD_PARAM_FILE,
                                           fieldtools::WriteFieldParamFile(fieldtools::MakeSampleFieldParams())));
        FnameTable::Clear();
        CreateSharedPackageCache(4);
        ResetStageFieldParams();
        SetSaveType(0);
        *GetFieldState() = FieldState{};
        m_world = std::make_unique<CGameWorld>();
        m_root = new testsupport::EventRecorder;
        m_manager = static_cast<TFieldManager*>(m_root->AddChild(new TFieldManager));
    }
    void TearDown() override {
        delete m_root;
        m_world.reset();
        DestroySharedPackageCache();
        FnameTable::Free();
        ResetStageFieldParams();
        SetSaveType(0);
        std::filesystem::current_path(m_previous);
    }
    static void SetSaveType(int32_t type) {
        VariableHandle("$chapter").Set(type < 0 ? 0 : 1);
        VariableHandle("$mission").Set(type < 0 ? 1 : 0);
        VariableHandle("$is_chapter_select_start").Set(type == 1 ? 1 : 0);
    }
    // Adds and loads a field (every field loads its record from the file).
    LoggedField* Add(const char* name, int32_t id, bool deferred = false) {
        auto* field = new LoggedField(name, m_log);
        EXPECT_EQ(m_manager->AddField(field, id, deferred, &m_codes), 0);
        const size_t before = m_codes.m_codes.size();
        EXPECT_GE(testsupport::RunFramesUntil(m_root, [&] { return m_codes.m_codes.size() > before; }), 0);
        return field;
    }
    float NearClip() const { return m_world->m_camera.m_nearPlane; }
    float FarClip() const { return m_world->m_camera.m_farPlane; }

    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    std::unique_ptr<CGameWorld> m_world;
    testsupport::EventRecorder* m_root = nullptr;
    TFieldManager* m_manager = nullptr;
    ShowLog m_log;
    CodeLog m_codes;
};

// Show and hide both apply the record (far clip, current parameters and
// their saved copy); a shown field then looks from near clip 1, a hidden one
// keeps its record's near clip. The wind returns to the record on reset.
TEST_F(FieldShow, TheRecordAppliesAndAShownFieldEndsAtNearClip1) {
    Add("stage_field", 7);
    EXPECT_EQ(m_codes.m_codes, std::vector<vor::TaskEventCode>{0x5200}) << "the done code reaches the host";
    struct Case {
        bool show;
        float nearClip;
    };
    for (const Case& c : {Case{true, 1.0f}, Case{false, 2.0f}, Case{true, 1.0f}}) {
        m_world->m_camera.setNearPlane(0.5f);
        m_world->m_camera.setFarPlane(123.0f);
        m_manager->ShowField(7, c.show);
        EXPECT_EQ(NearClip(), c.nearClip) << c.show;
        EXPECT_EQ(FarClip(), 30000.0f);
        EXPECT_EQ(GetStageFieldParam().m_nearClip, 2.0f) << "the current record keeps its own near clip";
        EXPECT_EQ(GetSavedStageFieldParam().m_farClip, 30000.0f);
    }
    EXPECT_EQ(GetStageFieldParam().m_fallOutCheck, 1);
    TFieldManager::SetWind(9.0f, 8.0f, 7.0f);
    EXPECT_EQ(StageWindVector()[1], 8.0f);
    TFieldManager::RestoreFieldParam();
    EXPECT_EQ(std::vector<float>(StageWindVector(), StageWindVector() + 3), (std::vector<float>{3.0f, 0.0f, -1.0f}));
    m_log.clear();
    m_manager->ShowField(99, true);  // no slot: nothing
    EXPECT_EQ(FarClip(), 30000.0f);
}

// The steps of a show in order: models, parameters, gimmicks, the
// placement's objects, then (shown only) the trigger and the light; the
// shown field state names the slot's id, field and light.
TEST_F(FieldShow, StepsRunInOrderAndTheShownStateNamesTheField) {
    struct Case {
        bool show;
        ShowLog log;
    };
    Add("stage_field", 3);
    ASSERT_EQ(m_manager->SetPlacement(new LoggedPlacement(m_log), 3, &m_codes), 0);
    ASSERT_EQ(m_manager->SetLight(new LoggedLight("stage_light", m_log), 3, &m_codes), 0);
    const Case cases[] = {
        {true, {"models on", "gimmicks on", "objects on", "trigger 0 -1", "light stage_light"}},
        {false, {"models off", "gimmicks off", "objects off"}},
    };
    for (const Case& c : cases) {
        m_log.clear();
        m_manager->ShowField(3, c.show);
        EXPECT_EQ(m_log, c.log);
    }
    const FieldState* state = TFieldManager::GetShownFieldState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->m_fieldId, 3);
    EXPECT_STREQ(state->m_fieldName, "stage_field");
    EXPECT_STREQ(state->m_lightName, "stage_light");

    // Mission play keeps no field state.
    SetSaveType(-1);
    EXPECT_EQ(TFieldManager::GetShownFieldState(), nullptr);
    m_manager->ShowAll(true);
    SetSaveType(0);
    EXPECT_EQ(GetFieldState()->m_fieldId, 3);
}

// A field without a placement leaves the field state alone; a deferred show
// runs once; ShowAll reaches every used slot.
TEST_F(FieldShow, DeferredShowsRunOnceAndAFieldWithoutPlacementLeavesTheState) {
    Add("menu_field", 1, true);
    Add("stage_field", 2);
    GetFieldState()->m_fieldId = 77;
    m_manager->ShowDeferred();
    EXPECT_EQ(m_log, (ShowLog{"models on", "gimmicks on"}));
    m_log.clear();
    m_manager->ShowDeferred();
    EXPECT_TRUE(m_log.empty());
    m_manager->ShowAll(false);
    EXPECT_EQ(m_log, (ShowLog{"models off", "gimmicks off", "models off", "gimmicks off"}));
    EXPECT_EQ(GetFieldState()->m_fieldId, 77);
    EXPECT_EQ(FarClip(), 30000.0f) << "the last slot's record holds";
}

// Slots by id: a fourth field is refused and stays the caller's; a light or
// placement for a missing id is refused; a new placement or light ends the
// slot's previous one; removing a slot ends its three tasks.
TEST_F(FieldShow, SlotsTakeTheirTasksByIdAndEndThem) {
    TField* fields[3] = {Add("a", 10), Add("b", 11), Add("c", 12)};
    std::unique_ptr<TField> fourth(new TField("d"));
    EXPECT_EQ(m_manager->AddField(fourth.get(), 13, false, nullptr), -1);
    EXPECT_EQ(TFieldManager::GetCurrentField(), fields[0]);

    std::unique_ptr<LoggedLight> stray(new LoggedLight("x", m_log));
    EXPECT_EQ(m_manager->SetLight(stray.get(), 99, nullptr), -1);
    std::unique_ptr<LoggedPlacement> strayPlacement(new LoggedPlacement(m_log));
    EXPECT_EQ(m_manager->SetPlacement(strayPlacement.get(), 99, nullptr), -1);
    EXPECT_EQ(m_manager->GetPlacement(99), nullptr);
    EXPECT_EQ(m_manager->GetLight(99), nullptr);

    auto* first = new LoggedPlacement(m_log);
    auto* second = new LoggedPlacement(m_log, "en_sample");
    auto* light = new LoggedLight("l", m_log);
    ASSERT_EQ(m_manager->SetPlacement(first, 11, &m_codes), 0);
    EXPECT_EQ(m_manager->GetCurrentPlacement(), nullptr) << "the first slot runs none";
    ASSERT_EQ(m_manager->SetPlacement(second, 11, &m_codes), 0);
    ASSERT_EQ(m_manager->SetLight(light, 11, &m_codes), 0);
    EXPECT_EQ(first->GetState(), vor::TASK_FINISHED);
    EXPECT_EQ(m_manager->GetPlacement(11), second);
    EXPECT_EQ(m_manager->GetLight(11), light);
    EXPECT_STREQ(m_manager->FindEnemyByOtherName("boss"), "en_sample");
    EXPECT_EQ(m_manager->FindEnemyByOtherName("other"), nullptr);
    m_log.clear();
    TField::SummonEnemies(fields[1]);
    TField::SummonEnemies(fields[0]);
    EXPECT_EQ(m_log, ShowLog{"summon"});

    EXPECT_EQ(m_manager->RemoveField(11), 0);
    EXPECT_EQ(m_manager->RemoveField(11), -1);
    EXPECT_EQ(fields[1]->GetState(), vor::TASK_FINISHED);
    EXPECT_EQ(second->GetState(), vor::TASK_FINISHED);
    EXPECT_EQ(light->GetState(), vor::TASK_FINISHED);
    EXPECT_EQ(m_manager->GetField(11), nullptr);
    m_root->RunRoot(1.0f / 60.0f);  // the ended tasks go
    EXPECT_EQ(m_manager->AddField(fourth.release(), 13, false, nullptr), 0) << "the freed slot takes a field";
    m_manager->RemoveAll();
    EXPECT_EQ(TFieldManager::GetCurrentField(), nullptr);
}

// Saving refreshes the gimmick states of the shown field into the current
// record; the save image takes record 0, which a chapter-select start does
// not update.
TEST_F(FieldShow, SavingWritesRecordZeroWithTheShownFieldsGimmicks) {
    struct Case {
        int32_t saveType;
        int32_t record0State;
        int32_t record1State;
    };
    LoggedField* field = Add("stage_field", 4);
    ASSERT_EQ(m_manager->SetPlacement(new LoggedPlacement(m_log), 4, &m_codes), 0);
    for (const Case& c : {Case{0, 2, 0}, Case{1, 0, 2}}) {
        SetSaveType(0);
        *GetFieldState() = FieldState{};
        SetSaveType(1);
        *GetFieldState() = FieldState{};
        SetSaveType(c.saveType);
        m_manager->ShowField(4, true);
        FieldState section = {};
        section.m_fieldId = -5;
        SaveFieldState(&section);
        SetSaveType(1);
        EXPECT_EQ(GetFieldState()->m_gimmicks[0].m_state, c.record1State) << c.saveType;
        SetSaveType(0);
        EXPECT_EQ(GetFieldState()->m_gimmicks[0].m_state, c.record0State) << c.saveType;
        EXPECT_EQ(section.m_gimmicks[0].m_state, c.record0State);
        EXPECT_EQ(section.m_fieldId, c.saveType == 0 ? 4 : 0);
    }
    (void)field;
}

TEST_F(FieldShow, CodesGoToTheHostUntilItIsForgotten) {
    for (vor::TaskEventCode code : {5, 0x7F000001}) {
        m_manager->PostEvent(code);
        m_root->RunRoot(1.0f / 60.0f);
    }
    m_manager->ForgetCallback(&m_codes);
    m_manager->PostEvent(6);
    m_root->RunRoot(1.0f / 60.0f);
    EXPECT_TRUE(m_codes.m_codes.empty()) << "no field, light or placement has registered the host yet";
    Add("a", 1);
    m_manager->ForgetCallback(&m_codes);
    m_manager->PostEvent(6);
    m_root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(m_codes.m_codes, std::vector<vor::TaskEventCode>{0x5200});
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{0x7F000001});
}

}  // namespace
