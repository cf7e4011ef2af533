#pragma once
// The gallery of the main menu: a top menu leading to the profile, the sound
// player and the unlocked illustrations. The layout scripts run the menus'
// navigation; the screen and the scripts talk through "$galleryselect"
// (the focused entry; negative to go back), "$gallerywaitflag" (a list is
// asked for or open) and "$menuhelp". When the player leaves the top menu
// the screen posts its exit code and ends.
#include <cstdint>
#include <vector>

#include "ScriptVariables.h"
#include "ZodivTask.h"

class GallProfWindowBase;
class TAvsRun;
class TGalleryModel;
class TGallerySound;
class TMenuHelp;

class TGallery : public vor::zodiv::ZodivTask {
public:
    enum : int32_t { MODE_TOP = 0, MODE_PROFILE = 1, MODE_SOUND = 2, MODE_ILLUSTRATIONS = 3, MODE_LEAVE = 4 };

    explicit TGallery(vor::TaskEventCode exitCode);
    ~TGallery() override;

    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    int32_t GetMode() const { return m_mode; }
    int32_t GetStep() const { return m_step; }
    TGallerySound* GetSoundPlayer() const { return m_sound; }
    TGalleryModel* GetModelViewer() const { return m_model; }
    int32_t GetCharacter() const { return m_character; }
    int32_t GetCostume() const { return m_costume; }
    int32_t GetAction() const { return m_action; }
    int32_t GetVoice() const { return m_voiceEntry; }
    bool HasNoVoices() const { return m_noVoices != 0; }
    GallProfWindowBase* GetWindow() const { return m_window; }
    const std::vector<const char*>& GetNames() const { return m_names; }
    const std::vector<int32_t>& GetPictureNumbers() const { return m_pictures; }

private:
    int32_t UpdateTop();
    int32_t UpdateProfile();
    int32_t UpdateSound();
    int32_t UpdateIllustrations();
    void StartModeLayout(const char* name);
    void NextMode();
    void HelpLine(int32_t base);
    // Left clicks on the menu's entries ("profile_frame_a_k" placed from
    // their bases) and the right click that goes back.
    void MouseHits(int32_t first, int32_t last, float width, float height, float dy);
    void ShowProfileNames();
    void ProfileInput();
    void OpenProfileList();
    void ProfileListResult();
    void OpenSoundList();
    void SoundListResult();
    void ShowSoundNames();
    bool WindowDecided(int32_t* row) const;
    void ResumeWindow();

    VariableHandle m_select{"$galleryselect"};
    VariableHandle m_wait{"$gallerywaitflag"};
    VariableHandle m_help{"$menuhelp"};
    GallProfWindowBase* m_window = nullptr;
    TAvsRun* m_run = nullptr;
    TGalleryModel* m_model = nullptr;
    TGallerySound* m_sound = nullptr;
    TMenuHelp* m_helpPanel = nullptr;
    vor::TaskEventCode m_exitCode;
    int32_t m_mode = MODE_TOP;
    int32_t m_step = 0;
    int32_t m_openList = 0;
    std::vector<const char*> m_names;
    std::vector<int32_t> m_pictures;
    int32_t m_character = 0;
    int32_t m_costume = 0;
    int32_t m_action = 0;
    int32_t m_voiceEntry = 0;
    int32_t m_track = 0;
    int32_t m_voice = 0;
    uint8_t m_noVoices = 0;
};
