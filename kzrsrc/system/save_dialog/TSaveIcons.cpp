/*
 * Shows the checkpoint, loading and saving indicators by running layout scripts as child tasks and
 * changing the parts of their pictures. The indicators keep a pointer to the script's image, find
 * parts in it by name hash and drop the pointer when an event arrives. Loading indicators also
 * share one global, through which a later one suspends the registered one and resumes it on
 * destruction.
 */
#include "TSaveIcons.h"

#include "NameHash.h"
#include "TAvsImage.h"
#include "TAvsRun.h"

namespace {

// The first loading indicator ever made; later ones hold it back.
TSaveLoadIcon* g_firstLoadingIcon = nullptr;

CgParams* FindParams(TAvsImage* image, const char* name) {
    CgParams* params = nullptr;
    if (image != nullptr) image->FindPart(static_cast<int32_t>(vor::CalcNameHash(name)), &params);
    return params;
}

}  // namespace

TCheckPointIcon::TCheckPointIcon() : m_nowCheckpointing("$nowcheckpointing") {}

int32_t TCheckPointIcon::Init() {
    auto* run = static_cast<TAvsRun*>(AddChild(new TAvsRun(GAME_SCRIPT_FOLDER, "checking", nullptr)));
    m_image = TAvsRun::GetAvsImage(run);
    m_nowCheckpointing.Set(1);
    return vor::TASK_RUNNING;
}

int32_t TCheckPointIcon::Update() {
    // Tried each frame until the root part exists, then done once, so later moves by the script
    // are not overwritten.
    if (!m_placed) {
        if (CgParams* root = FindParams(m_image, "root")) {
            root->m_x = 400.0f;
            m_placed = true;
        }
    }
    return vor::TASK_RUNNING;
}

int32_t TCheckPointIcon::OnEvent(vor::TaskEventCode) {
    // The script has ended, and its picture host with it.
    m_image = nullptr;
    m_nowCheckpointing.Set(0);
    if (vor::Task* parent = GetParent()) parent->PostEvent(0);
    return vor::TASK_FINISHED;
}

TSaveLoadIcon::TSaveLoadIcon(int32_t index, float x, float y) : m_index(index), m_x(x), m_y(y) {
    // Only loading indicators hold each other back; a saving one leaves the global alone.
    if (index != 0) return;
    if (g_firstLoadingIcon == nullptr) {
        g_firstLoadingIcon = this;
    } else {
        m_suspended = g_firstLoadingIcon;
        m_suspended->SetState(m_suspended->GetState() | vor::TASK_SUSPENDED);
    }
}

TSaveLoadIcon::~TSaveLoadIcon() {
    if (g_firstLoadingIcon == this) g_firstLoadingIcon = nullptr;
    // The global is compared before the pointer is used: a first indicator destroyed earlier has
    // cleared the global, and its stale pointer must not be followed.
    if (m_suspended != nullptr && m_suspended == g_firstLoadingIcon) {
        m_suspended->SetState(m_suspended->GetState() & ~vor::TASK_SUSPENDED);
    }
}

int32_t TSaveLoadIcon::Init() {
    auto* run = static_cast<TAvsRun*>(AddChild(new TAvsRun(GAME_SCRIPT_FOLDER, m_index == 0 ? "loading" : "saveing", nullptr)));
    m_image = TAvsRun::GetAvsImage(run);
    return vor::TASK_RUNNING;
}

int32_t TSaveLoadIcon::Update() {
    // Parts are looked up each frame: the script may remake them.
    CgParams* root = FindParams(m_image, "root");
    if (root == nullptr) return vor::TASK_RUNNING;
    CgParams* ring = nullptr;
    CgParams* dots[3] = {};
    if (m_index == 0) {
        ring = FindParams(m_image, "load_ring");
        dots[0] = FindParams(m_image, "load_dot1");
        dots[1] = FindParams(m_image, "load_dot2");
        dots[2] = FindParams(m_image, "load_dot3");
        // All parts or nothing: m_found stays false until the whole loading layout is there, which
        // also delays the saving indicator.
        if (ring == nullptr || !dots[0] || !dots[1] || !dots[2]) return vor::TASK_RUNNING;
    }
    // Placed once, from screen units to an offset from the centre. The loading indicator's 0.88125
    // gives 0.38125 * 2 * 640 = 488 across, and its 0.8111 gives about 224 down.
    if (!m_found) {
        // The layout's coordinates: 1280 x 720 about the screen centre.
        root->m_x = (m_x - 0.5f) * 2.0f * 640.0f;
        root->m_y = (m_y - 0.5f) * 2.0f * 360.0f;
        m_found = true;
    }
    if (m_index != 0) return vor::TASK_RUNNING;

    // A frame time of 1/60 gives 1 here: the dots then change every 30 frames, and the ring gains
    // 3 degrees a frame, a full turn in 120.
    const float frames = vor::GetFrameTime() * 60.0f;
    m_dotTimer += frames;
    if (m_dotTimer >= 30.0f) {
        // Three steps light one dot each and the fourth hides them all, so the cycle repeats after
        // four steps.
        if (m_dotsLit < 3) {
            CgParams& dot = *dots[m_dotsLit++];
            dot.m_red = dot.m_green = dot.m_blue = dot.m_alpha = 1.0f;
        } else {
            for (CgParams* dot : dots) dot->m_alpha = 0.0f;
            m_dotsLit = 0;
        }
        // Restarts at 0 without keeping the remainder, so a long frame moves the dots by one step
        // only.
        m_dotTimer = 0.0f;
    }
    m_ringAngle += frames * 3.0f;
    while (m_ringAngle >= 360.0f) m_ringAngle -= 360.0f;
    ring->m_rotation = m_ringAngle;
    return vor::TASK_RUNNING;
}

int32_t TSaveLoadIcon::OnEvent(vor::TaskEventCode) {
    // The layout script ended: nothing is left to move.
    m_image = nullptr;
    // Hands back the state it already has, so unlike the checkpoint icon it does not report itself
    // finished.
    return GetState();
}

TIconSaveLoadCheck::~TIconSaveLoadCheck() {
    if (!m_savingAdded) delete m_saving;
}

int32_t TIconSaveLoadCheck::Init() {
    m_loading = static_cast<TSaveLoadIcon*>(AddChild(new TSaveLoadIcon(0, 0.88125f, 0.8111f)));
    // Made here but not yet a child, so this object must delete it if it goes before Update adds
    // it.
    m_saving = new TSaveLoadIcon(1, 0.9f, 0.85f);
    return vor::TASK_RUNNING;
}

int32_t TIconSaveLoadCheck::Update() {
    // The flag makes this happen once; without it the same indicator would be added again every
    // frame.
    if (!m_savingAdded && m_loading != nullptr && m_loading->HasFoundParts()) {
        AddChild(m_saving);
        m_savingAdded = true;
    }
    return vor::TASK_RUNNING;
}
