/*
 * Picks the facial clips of a model: Update moves the lip-sync clock while data plays, runs the
 * blink timer, then asks the owner's model for an eye clip and a mouth clip. Both expressions are
 * rows of kLipFaceClips, found by name hash, and a negative one requests nothing. The blink state
 * chooses between the two eye clips of a row, while the lip-sync shape chooses the mouth clip
 * within the row's set.
 */
#include "TAcrLipSync.h"

#include <cstdio>

#include "AtAnimList.h"
#include "NameHash.h"
#include "TAcrModel.h"
#include "TAtMdl.h"
#include "Task.h"
#include "win32/Win32Crt.h"

namespace {

struct LipExpression {
    const char* m_name;
    int32_t m_index;
    NameHash m_hash;
};

// The hashes stay 0 until the first LookUpExpression fills them in.
LipExpression s_lipExpressions[] = {
    {"DEFAULT", 0, 0},     {"HAPPY", 1, 0},        {"ANGRY", 2, 0},         {"SAD", 3, 0},    {"FUN", 4, 0},
    {"DEPRESSED", 5, 0},   {"SURPRISE", 6, 0},     {"SHOUT", 7, 0},         {"CLOSE_EYE", 8, 0},
    {"CLOSE_EYE_R", 9, 0}, {"CLOSE_EYE_L", 10, 0}, {"SCORNFUL", 11, 0},     {"FAICAL_OFF", -1, 0},
};

// Per expression: the eye clips (open, closed) and the mouth clip set.
struct LipFaceClips {
    const char* m_eyeOpen;
    const char* m_eyeClosed;
    int32_t m_mouthSet;
};

// Rows 8 to 10 name one clip for both eye states, so a blink changes nothing there. Row 7 pairs
// the eyes of row 0 with mouth set 8.
const LipFaceClips kLipFaceClips[TAcrLipSync::EXPRESSION_COUNT] = {
    {"EXP00_EYE00", "EXP00_EYE01", 0}, {"EXP01_EYE00", "EXP01_EYE01", 1}, {"EXP02_EYE00", "EXP02_EYE01", 2},
    {"EXP03_EYE00", "EXP03_EYE01", 3}, {"EXP04_EYE00", "EXP04_EYE01", 4}, {"EXP05_EYE00", "EXP05_EYE01", 5},
    {"EXP07_EYE00", "EXP07_EYE01", 7}, {"EXP00_EYE00", "EXP00_EYE01", 8}, {"EXP09_EYE00", "EXP09_EYE00", 0},
    {"EXP10_EYE00", "EXP10_EYE00", 0}, {"EXP11_EYE00", "EXP11_EYE00", 0}, {"EXP12_EYE00", "EXP12_EYE01", 0},
};

// Mouth clip number of shapes 0 (closed), N, A, I, U, E, O.
const int32_t kLipMouthClip[7] = {0, 0, 1, 2, 3, 4, 5};

}  // namespace

TAcrLipSync::TAcrLipSync(TAcrModel* owner) : m_owner(owner) {}

int32_t TAcrLipSync::LookUpExpression(const char* name) {
    static bool hashed = false;
    if (!hashed) {
        for (LipExpression& e : s_lipExpressions) e.m_hash = vor::CalcNameHash(e.m_name);
        hashed = true;
    }
    if (name == nullptr) return -1;
    const NameHash hash = vor::CalcNameHash(name);
    for (const LipExpression& e : s_lipExpressions)
        if (e.m_hash == hash) return e.m_index;
    return -1;
}

// An index past the table becomes -1, which keeps RequestEyes inside kLipFaceClips.
void TAcrLipSync::SetEyeExpression(int32_t index) {
    m_eye = index < EXPRESSION_COUNT ? index : -1;
    if (m_eye < 0 && m_owner != nullptr) m_owner->StopTrack0();
}

void TAcrLipSync::SetMouthExpression(int32_t index) {
    m_mouth = index < EXPRESSION_COUNT ? index : -1;
    if (m_mouth < 0 && m_owner != nullptr) m_owner->StopTrack1();
}

bool TAcrLipSync::Start(const uint8_t* data, uint32_t length) {
    // Offsets, count or entries outside the data: refused, and nothing plays.
    if (!m_data.Open(data, length)) {
        // Refused data also ends a lip sync that was already running.
        m_playing = 0;
        return false;
    }
    m_time = 0.0f;
    m_playing = 1;
    return true;
}

int32_t TAcrLipSync::Update() {
    // The clock and the blink timer count sixtieths of a second: a frame time of 1/30 adds 2.
    const float frames = vor::GetFrameTime() * 60.0f;
    if (m_playing != 0) {
        m_time += frames;
        LipSyncStep(m_time);
    }
    BlinkStep(frames);
    RequestEyes();
    RequestMouth();
    return vor::TASK_RUNNING;
}

void TAcrLipSync::LipSyncStep(float x) {
    int32_t passed = 0;
    m_mouthShape = m_data.ShapeAt(x, &passed);
    RequestMouth();
    // The mouth keeps the last shape after the entries have run out.
    if (passed == m_data.GetCount()) m_playing = 0;
}

// A timer at 0.5 less 1 gives -0.5 and sets m_blink to 1. Later calls wait for the motion's end,
// draw a new timer of 300 to 420 (5 to 7 seconds), and the call after that sets m_blink back to 0.
void TAcrLipSync::BlinkStep(float frames) {
    m_blinkTimer -= frames;
    if (!(m_blinkTimer < 0.0f) || m_blink != 1) {
        m_blink = m_blinkTimer < 0.0f ? 1 : 0;
        return;
    }
    // The eyes open only once the closing clip has played.
    if (m_owner != nullptr && m_owner->IsMotionEnd())
        m_blinkTimer = static_cast<float>(platform::win32::rand()) / 32767.0f * 120.0f + 300.0f;
}

void TAcrLipSync::RequestEyes() {
    TAtMdl* model = m_owner != nullptr ? m_owner->GetAtModel() : nullptr;
    if (m_eye < 0 || model == nullptr) return;
    CHash clip(m_blink == 0 ? kLipFaceClips[m_eye].m_eyeOpen : kLipFaceClips[m_eye].m_eyeClosed);
    CMotionRequest request;
    request.m_motion0 = &clip;
    request.m_blendB = m_blink == 0 ? 25.0f : 3.0f;
    // The flags differ in bit 0, the loop option: the open clip loops, while the closing one
    // reaches the end BlinkStep waits for.
    request.m_flags = m_blink == 0 ? 0x1D : 0x1C;
    model->AddMotionRequest(request);
}

void TAcrLipSync::RequestMouth() {
    TAtMdl* model = m_owner != nullptr ? m_owner->GetAtModel() : nullptr;
    if (m_mouth < 0 || model == nullptr) return;
    char name[16];
    // Expression 3 with shape 2 gives EXP03_MOUTH01.
    std::snprintf(name, sizeof(name), "EXP%02d_MOUTH%02d", static_cast<int>(kLipFaceClips[m_mouth].m_mouthSet),
                  static_cast<int>(kLipMouthClip[m_mouthShape]));
    CHash clip(name);
    CMotionRequest request;
    request.m_motion1 = &clip;
    request.m_blendB = 12.0f;
    request.m_flags = 0x1B;
    model->AddMotionRequest(request);
}
