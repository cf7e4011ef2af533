// Sound, voice and footstep lines.
#include "SoundLines.h"

#include <cmath>
#include <cstring>

#include "AcnData.h"
#include "EntityKinds.h"
#include "GameCamera.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "RayTest.h"
#include "SoundRequest.h"
#include "TAcrAcnEffect.h"
#include "TAcrAction.h"
#include "TAcrState.h"
#include "win32/Win32Crt.h"

namespace {

// Null for a missing context, a missing entity or an entity that is no character. The cast is
// sound only after IsChara, so the lines below go through here and test the result.
TAcrCoreChara* SoundLineChara(const AcnRunContext* context) {
    TAcrEntity* entity = context != nullptr ? context->m_entity : nullptr;
    return entity != nullptr && entity->IsChara() ? static_cast<TAcrCoreChara*>(entity) : nullptr;
}

// The swish cues that sound otherwise while the proxy stands in.
const char* const kTransformedCues[] = {
    "074_dagger_swish_1_trns", "075_dagger_swish_2_trns", "076_dagger_swish_3_trns",
    "113_swish_1_trns",        "114_swish_2_trns",        "115_swish_3_trns",
    "145_swish_punch1_trns",   "146_swish_punch2_trns",   "147_swish_punch3_trns",
};

// The search runs from the table entry to the cue: "113_swish_1" is found inside
// "113_swish_1_trns". The first entry that contains the cue wins, so a short name can match an
// earlier row. An empty cue would match the first entry, which is why the constructor skips blank
// cells before it calls this.
const char* FindTransformedCue(const char* cue) {
    for (const char* candidate : kTransformedCues)
        if (std::strstr(candidate, cue) != nullptr) return candidate;
    return nullptr;
}

// Where a cue of this actor is heard from: kinds 24 and 31 at their bone
// "offset", others at their position.
bool SoundLinePosition(const TAcrCoreChara* chara, float out[3]) {
    const int32_t kind = chara->GetKindId();
    if (kind == 24 || kind == 31) {
        float bone[4];
        // When the bone is not found, control falls through to the world position, so these kinds
        // can still be heard.
        if (chara->GetBonePoint("offset", bone)) {
            std::memcpy(out, bone, 3 * sizeof(float));
            return true;
        }
    }
    return chara->GetWorldPosition(out);
}

float DistanceFromCamera(const float position[3]) {
    float camera[12];
    GetGameCameraInfo(camera);
    // Elements 8 to 10 of the camera info are taken as the camera's position.
    const float d[3] = {position[0] - camera[8], position[1] - camera[9], position[2] - camera[10]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// The body row (Param row 87) asks for plain sounds with cell 2 = 1.
bool WantsPlainSounds(const TAcrCoreChara* chara) {
    // An actor without the row counts as not asking for plain sounds.
    const uint8_t* body = chara->FindParamRecord(87, -1);
    return body != nullptr && AcnCellInt(body, 2) == 1;
}

// Takes the handle by address because -1 is the mark for "no sound": OnFrame starts a loop only
// when it reads -1, so a released id must not stay behind.
void StopLineSound(int32_t* handle) {
    ReleaseTrackedSlot(*handle);
    *handle = -1;
}

void CopySoundLineText(const CAcnLineData& data, int32_t cell, char out[32]) {
    data.GetText(cell, out);
    // Cuts the text to 31 characters and guarantees the terminator that strcmp and strstr rely on.
    out[31] = 0;
}

bool IsSkippedText(const char* text) { return text[0] == 0 || std::strcmp(text, "-") == 0; }

}  // namespace

// --- sound ------------------------------------------------------------------------

CAcnLineSE::CAcnLineSE(const CAcnLineData& data)
    : CAcnLine(data.GetRow()),
      m_start(data.GetValueAsFloat(0)),
      m_end(data.GetValueAsFloat(5)),
      m_distance(static_cast<float>(data.GetValue(6)) * 3.0f),
      m_loop(data.GetFlag(4)) {
    // Blank cells are squeezed out, so cells "a", "-", "b" give cues 0 and 1 with m_count 2. A
    // random index below m_count therefore hits a real cue, and m_transformed stays in step with
    // m_cues.
    for (int32_t cell = 1; cell <= CUES; ++cell) {
        char text[32];
        CopySoundLineText(data, cell, text);
        if (IsSkippedText(text)) continue;
        std::memcpy(m_cues[m_count], text, sizeof(text));
        m_transformed[m_count] = FindTransformedCue(m_cues[m_count]);
        ++m_count;
    }
}

// A single cue fires when its mark is crossed. A looping cue is started and stopped by comparing
// the window with the handle kept for this actor. The result is false on each path, so a sound
// line does not finish an action.
bool CAcnLineSE::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    TAcrCoreChara* chara = SoundLineChara(context);
    if (chara == nullptr || m_count == 0) return false;
    float position[3];
    if (!SoundLinePosition(chara, position)) return false;
    const float cameraDistance = DistanceFromCamera(position);
    // m_count is above zero here because of the test at the top, so the modulo is defined. A loop
    // draws a new pick on each call, but the pick counts only in the frame that starts the sound.
    const int32_t pick = (platform::win32::rand() >> 8) % m_count;
    const char* cue = m_cues[pick];
    if (chara->IsProxyActive() && m_transformed[pick] != nullptr) cue = m_transformed[pick];
    TAcrCoreChara* placed = m_distance != 0.0f ? chara : nullptr;
    if (!m_loop) {
        // No handle is passed, so OnEnd has nothing to stop and the cue may outlast the action.
        if (context->IsCrossed(m_start)) PlayActorSE(placed, cue, 1.0f, m_distance, nullptr);
        return false;
    }
    TAcrAcnEffect* effect = chara->GetEffect();
    int32_t* handle = effect != nullptr ? effect->GetSeHandle(this) : nullptr;
    if (handle == nullptr) return false;
    // Start 0 with end -1 skips the window test. IsInWindow would turn -1 into the action's end
    // frame and close there, whereas this loop goes on until OnEnd.
    const bool whole = m_start == 0.0f && m_end == -1.0f;
    if (whole || context->IsInWindow(m_start, m_end)) {
        if (*handle == -1) {
            PlayActorSE(placed, cue, 1.0f, m_distance, handle);
        } else if (m_distance > 0.0f && cameraDistance >= m_distance) {
            StopLineSound(handle);
        }
    } else if (*handle != -1) {
        // Frames outside the window stop a sound that is still held, which also covers a step that
        // jumps past the window's end.
        StopLineSound(handle);
    }
    return false;
}

// Needs just the entity's effect component, not a character or a position, so the handle is given
// back even when OnFrame would have returned early.
void CAcnLineSE::OnEnd(AcnActionRecord*, AcnRunContext* context) const {
    TAcrEntity* entity = context != nullptr ? context->m_entity : nullptr;
    TAcrAcnEffect* effect = entity != nullptr ? entity->GetEffect() : nullptr;
    if (effect == nullptr) return;
    if (m_loop) {
        if (int32_t* handle = effect->GetSeHandle(this)) {
            // A start still waiting for the frame's sound step must not
            // write into the handle once it is given back.
            ForgetSlotOut(handle);
            if (*handle != -1) StopLineSound(handle);
        }
    }
    // Comes last because the handle pointer used above belongs to this slot. It runs for single
    // cues as well.
    effect->ReleaseSeHandle(this);
}

// --- voice ------------------------------------------------------------------------

CAcnLineVoice::CAcnLineVoice(const CAcnLineData& data)
    : CAcnLine(data.GetRow()),
      m_mark(static_cast<float>(data.GetNumber(0))),
      m_distance(static_cast<float>(data.GetValue(12)) * 3.0f) {
    // m_pointers holds addresses inside this object's own m_names, so a copied or moved line would
    // still point at the old one.
    for (int32_t cell = 1; cell <= NAMES; ++cell) {
        char text[32];
        CopySoundLineText(data, cell, text);
        if (IsSkippedText(text)) continue;
        std::memcpy(m_names[m_count], text, sizeof(text));
        m_pointers[m_count] = m_names[m_count];
        ++m_count;
    }
}

// An entity that is no character can speak too; its voice is then requested without a place.
bool CAcnLineVoice::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    TAcrEntity* entity = context != nullptr ? context->m_entity : nullptr;
    if (entity == nullptr || !context->IsCrossed(m_mark)) return false;
    TAcrCoreChara* chara = SoundLineChara(context);
    // Must come before the request, which reads m_distance both to choose the placed actor and as
    // the range.
    if (chara != nullptr && WantsPlainSounds(chara)) m_distance = 0.0f;
    if (TAcrAcnEffect* effect = entity->GetEffect())
        effect->RequestVoice(m_distance != 0.0f ? chara : nullptr, m_distance, m_pointers, m_count);
    return false;
}

// --- footsteps --------------------------------------------------------------------

namespace {

// ChooseCue picks among three cues for a material, so each of these lists must keep three entries.
const char* const kFootstepCarpet[] = {"031_footstep_p5a", "031_footstep_p5b", "031_footstep_p5c"};
const char* const kFootstepFlesh[] = {"027_footstep_p6a", "027_footstep_p6b", "027_footstep_p6c"};
const char* const kFootstepMetal[] = {"030_footstep_p3a", "030_footstep_p3b", "030_footstep_p3c"};
const char* const kFootstepPlant[] = {"028_footstep_p4a", "028_footstep_p4b", "028_footstep_p4c"};
const char* const kFootstepSand[] = {"se015_ftstep_sand_a", "se015_ftstep_sand_b", "se015_ftstep_sand_c"};
const char* const kFootstepWater[] = {"029_step_water1", "029_step_water2", "029_step_water3"};
// By touch material 0 to 7.
const char* const* const kFootstepByMaterial[8] = {kFootstepCarpet, kFootstepFlesh, kFootstepFlesh, kFootstepMetal,
                                                   kFootstepPlant,  kFootstepSand,  kFootstepPlant, kFootstepWater};

// m_count must match the filled entries of m_cues, since the rest are null and the random pick
// goes up to m_count.
struct KindSteps {
    int32_t m_kind;
    const char* m_cues[4];
    int32_t m_count;
};
const KindSteps kKindSteps[] = {
    {74, {"se038_guru_ftstep1", "se038_guru_ftstep2", "se038_guru_ftstep3", "se038_guru_ftstep4"}, 4},
    {83, {"se057_tovra_barefoot_1", "se057_tovra_barefoot_2", "se057_tovra_barefoot_3", "se057_tovra_barefoot_4"}, 4},
    {80, {"201_footstep_b0a", "201_footstep_b0b"}, 2},
    {78, {"289_big_palm_onto_ground", "289_big_palm_onto_ground"}, 2},
    {84, {"se062_Vorhask_footstep_a", "se062_Vorhask_footstep_b", "se062_Vorhask_footstep_c"}, 3},
};

// The touch material of the ground within 50 below a point 10 above the
// position; -1 when there is no ground or it is no terrain body.
int32_t GroundMaterialUnder(const float position[3]) {
    using Vectormath::Aos::Vector3;
    // Starting above the feet still finds ground slightly higher than the position: for y = 5 the
    // ray runs from 15 down to -35.
    const Vector3 from(position[0], position[1] + 10.0f, position[2]);
    const Vector3 to(position[0], position[1] - 40.0f, position[2]);
    Zodiv::PPhysics::PRaycastResult hit;
    if (!GameRayTest(from, to, &hit, 0)) return -1;
    return GetHitTouchMaterial(hit);
}

}  // namespace

// The range test also takes the -1 of GroundMaterialUnder, which makes the step silent.
const char* const* GetFootstepCues(int32_t material) {
    return material >= 0 && material < 8 ? kFootstepByMaterial[material] : nullptr;
}

CAcnLineFootSteps::CAcnLineFootSteps(const CAcnLineData& data)
    : CAcnLine(data.GetRow()), m_mark(static_cast<float>(data.GetNumber(0))) {}

// The actor kind's own list goes first; a kind without one, or kind 84 when not berserk, falls
// back to the ground. A list hit returns before the plain sound test, so it leaves m_distance as
// it was.
const char* CAcnLineFootSteps::ChooseCue(TAcrCoreChara* chara) const {
    const int32_t kind = chara->GetKindId();
    for (const KindSteps& steps : kKindSteps) {
        if (steps.m_kind != kind) continue;
        // Kind 84 walks on its own feet only while berserk.
        if (kind == 84 && !IsActorBerserk(chara->GetState())) break;
        return steps.m_cues[chara->PickRandomIndex(steps.m_count)];
    }
    if (WantsPlainSounds(chara)) m_distance = 0.0f;
    float position[3];
    if (!chara->GetWorldPosition(position)) return nullptr;
    const char* const* cues = GetFootstepCues(GroundMaterialUnder(position));
    return cues != nullptr ? cues[chara->PickRandomIndex(3)] : nullptr;
}

bool CAcnLineFootSteps::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    TAcrCoreChara* chara = SoundLineChara(context);
    if (chara == nullptr || !context->IsCrossed(m_mark)) return false;
    // Chosen before m_distance is read, because ChooseCue may set it to 0 and the step is then
    // played without a place.
    const char* cue = ChooseCue(chara);
    if (cue != nullptr) PlayActorSE(m_distance != 0.0f ? chara : nullptr, cue, 1.0f, m_distance, nullptr);
    return false;
}
