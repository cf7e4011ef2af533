#pragma once
// The gallery's model viewer: one character shown as a 3D model in the
// profile, with its costumes, its actions (an action of several lines plays
// them in turn, looping) and its voice lines, under an orbit camera the pad
// turns. The eight playable characters are loaded by the event script that
// loads the player in a stage (once each); the extra gallery characters are
// put together from their own packages of the group "Gallery". The work is a
// chain of load steps, each a pair of handlers: the task's update runs one,
// its events the other.
#include <cstdint>
#include <string>
#include <vector>

#include "CCatAssetManager.h"
#include "GalleryLists.h"
#include "ModelViewCamera.h"
#include "ZodivTask.h"

class TActor;
class TSoundDataManager;
class TGalleryModel;

// The kinds of an extra character's packages, by their type in the group.
enum GalleryPackageKind : int32_t {
    GALLERY_BASE = 0,
    GALLERY_TEX = 1,
    GALLERY_MOT = 2,
    GALLERY_OPT = 3,
    GALLERY_OPT_TEX = 4,
    GALLERY_OPT_MOT = 5,
    GALLERY_PACKAGE_KINDS = 6,
};

class ModelViewerState {
public:
    enum List : int32_t { LIST_CHARACTERS = 0, LIST_COSTUMES = 1, LIST_ACTIONS = 2, LIST_VOICES = 3 };
    static constexpr int32_t PLAYABLE_COUNT = 8;
    // The id of the extra packages' loaders among the owner's children.
    static constexpr int32_t PACKAGE_TASK_ID = 4269;

    explicit ModelViewerState(TGalleryModel* owner);
    ~ModelViewerState();
    ModelViewerState(const ModelViewerState&) = delete;
    ModelViewerState& operator=(const ModelViewerState&) = delete;

    int32_t RunUpdate() { return (this->*m_update)(); }
    int32_t RunEvent(vor::TaskEventCode code) { return (this->*m_event)(code); }

    // A copy of list k for a list window.
    std::vector<const char*> GetList(int32_t k) const;
    // Display name n of list k; null past the end.
    const char* GetEntryName(int32_t k, int32_t n) const;
    const char* GetProfileText() const;
    int32_t GetCostume() const { return m_costume; }
    int32_t GetCharacter() const { return m_character; }
    int32_t GetAction() const { return m_action; }
    int32_t GetActionLine() const { return m_actionLine; }
    const std::vector<std::string>& GetActionLines() const { return m_actionLines; }
    bool IsLoadedOnce(int32_t character) const;
    int32_t GetPackageCount() const { return int32_t(m_packages.size()); }
    bool IsIdle() const { return m_update == &ModelViewerState::Idle; }
    CModelViewCamera& GetCamera() { return m_camera; }

    // Applies entry n of list k; false when refused (the character or the
    // costume that is shown already).
    bool Choose(int32_t k, int32_t n);
    // Takes the shown character off the screen.
    void HideCurrent();

private:
    using UpdateHandler = int32_t (ModelViewerState::*)();
    using EventHandler = int32_t (ModelViewerState::*)(vor::TaskEventCode);
    struct Package {
        int32_t m_kind;
        int32_t m_slot;  // in the shared package cache
        std::string m_baseName;
    };

    void Set(UpdateHandler update, EventHandler event) {
        m_update = update;
        m_event = event;
    }
    int32_t Wait(vor::TaskEventCode) { return vor::TASK_WAITING; }
    int32_t Waiting() { return vor::TASK_WAITING; }
    int32_t Ignore(vor::TaskEventCode) { return vor::TASK_RUNNING; }

    void ReadCharacterList();
    bool IsPlayable() const { return m_character >= 0 && m_character < PLAYABLE_COUNT; }
    const char* BaseName() const;
    // The name the shown character's actor goes by.
    const char* ActorName() const;
    TActor* FindShownActor() const;

    int32_t Start();
    int32_t StartDone(vor::TaskEventCode code);
    int32_t LoadModelList();
    int32_t ReadModelList(vor::TaskEventCode code);
    void BuildCostumeList();
    void ContinueWithCharacter();
    int32_t PlayablePath();
    int32_t ShowOnEvent(vor::TaskEventCode code);
    int32_t AfterPlayerLoad(vor::TaskEventCode code);
    void ShowActor();
    int32_t Idle();
    void PlayAction(int32_t n);
    void StepActionLines();
    int32_t ChangePlayableCostume();

    int32_t LoadExtraPackages();
    int32_t ExtraPackageLoaded(vor::TaskEventCode code);
    int32_t LoadExtraVoices();
    int32_t ExtraVoicesLoaded(vor::TaskEventCode code);
    int32_t BuildExtraAssets();
    int32_t MotionsAdded(vor::TaskEventCode code);
    int32_t CreateExtraActor();
    int32_t ShowExtra();
    void ReleaseExtra();
    void ReleasePackages();
    void ReleaseListPackage();
    // The first package of the kind (-1 none) and the count of that kind.
    int32_t FindPackage(int32_t kind, int32_t n) const;
    int32_t CountPackages(int32_t kind) const;
    // Whether a child of the owner matches.
    bool HasChild(bool (*match)(vor::Task*)) const;

    TGalleryModel* m_owner;
    CCatAssetManager m_listPackage;
    CModelViewCamera m_camera;
    int32_t m_character = 0;
    int32_t m_costume = 0;
    int32_t m_action = 0;
    int32_t m_actionLine = 0;
    TSoundDataManager* m_voiceManager = nullptr;
    std::vector<std::string> m_actionLines;
    std::vector<std::string> m_characterNames;  // base names; the list shows them
    std::vector<const char*> m_costumeNames;
    std::vector<const char*> m_actionNames, m_actionDisplayNames;
    std::vector<const char*> m_voiceNames, m_voiceDisplayNames;
    std::vector<Package> m_packages;
    uint8_t m_loadedOnce[PLAYABLE_COUNT] = {};
    UpdateHandler m_update = &ModelViewerState::Start;
    EventHandler m_event = &ModelViewerState::Wait;
    gallery::ModelList m_list;
    float m_scale = 1.0f;
};

class TGalleryModel : public vor::zodiv::ZodivTask {
public:
    // The camera takes the scene's camera and starts at its first focus.
    TGalleryModel();
    ~TGalleryModel() override;

    int32_t Update() override { return m_state->RunUpdate(); }
    int32_t OnEvent(vor::TaskEventCode code) override { return m_state->RunEvent(code); }

    ModelViewerState* GetState() const { return m_state; }

private:
    ModelViewerState* m_state;
};
