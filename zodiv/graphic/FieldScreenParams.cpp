/*
 * Keeps the current and stage parameter records and derives from them what the screen passes read.
 * Applying a stage fills the current copy and then duplicates it into the stage copy; getters read
 * the current one, while resets copy single values back from the stage one. The tint flash works
 * on top of this: it remembers the effect colour at its start, rewrites the current colour on each
 * update past its delay, and ends by restoring the stage's. Effect time, which drives the flash,
 * comes from the frame time and the effect speed.
 */
#include "FieldScreenParams.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>

#include "CPostProcessCtrl.h"
#include "Framework/ZodivFrameworkApplication.h"
#include "GameWorld.h"
#include "Task.h"

namespace vor::zodiv {

namespace {

// Word indexes of the values read.
enum : int32_t {
    // Each colour takes four words in a row, so the effect colour is 24 to 27 and fog starts at
    // 28. Words without a name here, such as 40, 43 and 44, are still checked, defaulted and
    // applied with the rest.
    LIGHT3_COLOR = 0,
    LIGHT4_COLOR = 8,
    EFFECT_COLOR = 24,
    FOG_COLOR = 28,
    AMBIENT_COLOR = 32,
    FOG_PARAM_A = 36,
    FOG_PARAM_B = 37,
    BLOOM_DEVIATION = 38,
    BLOOM_MULTIPLIER = 39,
    TONE_PARAM_1 = 41,
    TONE_PARAM_2 = 42,
    FOCUS_PLANE_DISTANCE = 45,
    FOCUS_RANGE = 46,
    FOCUS_BLUR_RANGE = 47,
};

// A frame of effect time is a 60th of a second.
constexpr float SECONDS_PER_EFFECT_FRAME = 0.01666666f;

FieldParam s_current = {};
FieldParam s_stage = {};
bool s_fieldPostProcess = false;
Zodiv::PRendering::PTexture2D* s_filterTexture = nullptr;
TintFlash s_tintFlash = {false, 0.0f, 0.0f, 0.0f, 0.0f, {1.0f, 1.0f, 1.0f, 1.0f}};
float s_effectSpeed = 1.0f;
void (*s_refreshActorModels)() = nullptr;

void ReadColor(int32_t word, float out[4]) {
    for (int32_t i = 0; i < 4; ++i) out[i] = s_current.GetFloat(word + i);
}

void WriteFloats(FieldParam& record, int32_t word, std::initializer_list<float> values) {
    for (float value : values) record.SetFloat(word++, value);
}

}  // namespace

const char* FieldParamFault(const FieldParam& record) {
    for (int32_t word = 0; word < FIELD_PARAM_WORDS; ++word) {
        const int32_t inRow = word % 8;
        // The integer words must skip the float test: the default -273 in word 37 has the bits
        // 0xFFFFFEEF, which read as a float are NaN, so a good record would be refused.
        if ((word < EFFECT_COLOR && (inRow == 6 || inRow == 7)) || word == FOG_PARAM_A || word == FOG_PARAM_B) continue;
        if (!std::isfinite(record.GetFloat(word))) return "a value is not finite";
    }
    // The fog scale and the bloom kernel divide by these.
    if (record.GetInt(FOG_PARAM_A) == 0) return "the fog distance is 0";
    // Negative zero compares equal to 0 and is caught too; NaN was already refused in the loop.
    if (record.GetFloat(BLOOM_DEVIATION) == 0.0f) return "the bloom deviation is 0";
    return nullptr;
}

// Reinterprets the stored bits without converting the number. The index is not checked, so callers
// must keep it within 0 to 47.
float FieldParam::GetFloat(int32_t word) const { return std::bit_cast<float>(m_words[word]); }
void FieldParam::SetFloat(int32_t word, float value) { m_words[word] = std::bit_cast<uint32_t>(value); }

void InitFieldParamDefaults(FieldParam& record) {
    WriteFloats(record, 0, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    WriteFloats(record, 8, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    WriteFloats(record, 16, {0.7529410f, 0.8078430f, 0.8f, 1.01f, 2.57f, 2.64f});
    // Twelve values run on from the effect colour through fog to the end of the ambient colour,
    // words 24 to 35; adding or removing one shifts those after it.
    WriteFloats(record, EFFECT_COLOR,
                {1.0f, 0.92f, 0.95f, 1.52f, 0.63f, 0.79f, 0.83f, 0.17f, 0.33f, 0.33f, 0.29f, 1.0f});
    record.SetInt(FOG_PARAM_A, 10000);
    record.SetInt(FOG_PARAM_B, -273);
    // Ten values for words 38 to 47: deviation 18, multiplier 1.2, tone 6 and 1.39 in words 41 and
    // 42, and the focus values 0, 0 and 35000 at the end.
    WriteFloats(record, BLOOM_DEVIATION, {18.0f, 1.2f, 1.0f, 6.0f, 1.39f, 1.0f, 2000000.0f, 0.0f, 0.0f, 35000.0f});
}

void ResetFieldParams() {
    // Zeroing comes first because the defaults leave words 6, 7, 14, 15, 22 and 23 alone, which
    // would otherwise keep old contents.
    s_current = FieldParam{};
    s_stage = FieldParam{};
    InitFieldParamDefaults(s_stage);
    InitFieldParamDefaults(s_current);
}

const FieldParam& GetCurrentFieldParam() { return s_current; }
const FieldParam& GetStageFieldParam() { return s_stage; }

void GetLight3Color(float out[4]) { ReadColor(LIGHT3_COLOR, out); }
void GetLight4Color(float out[4]) { ReadColor(LIGHT4_COLOR, out); }
void GetFogColor(float out[4]) { ReadColor(FOG_COLOR, out); }
void GetAmbientColor(float out[4]) { ReadColor(AMBIENT_COLOR, out); }
void GetEffectColor(float out[4]) { ReadColor(EFFECT_COLOR, out); }
int32_t GetFogParamA() { return s_current.GetInt(FOG_PARAM_A); }
int32_t GetFogParamB() { return s_current.GetInt(FOG_PARAM_B); }
float GetBloomDeviation() { return s_current.GetFloat(BLOOM_DEVIATION); }
float GetBloomMultiplier() { return s_current.GetFloat(BLOOM_MULTIPLIER); }
float GetToneParam1() { return s_current.GetFloat(TONE_PARAM_1); }
float GetToneParam2() { return s_current.GetFloat(TONE_PARAM_2); }
float GetFocusPlaneDistance() { return s_current.GetFloat(FOCUS_PLANE_DISTANCE); }
float GetFocusRange() { return s_current.GetFloat(FOCUS_RANGE); }
float GetFocusBlurRange() { return s_current.GetFloat(FOCUS_BLUR_RANGE); }

void GetLight3Direction(float out[3]) {
    out[0] = 0.0f;
    out[1] = 1.0f;
    out[2] = 0.0f;
}
void GetLight4Direction(float out[3]) {
    out[0] = 0.0f;
    out[1] = -1.0f;
    out[2] = 0.0f;
}

void SetEffectColor(float r, float g, float b, float a) { WriteFloats(s_current, EFFECT_COLOR, {r, g, b, a}); }

void ResetEffectColor() {
    for (int32_t i = 0; i < 4; ++i) s_current.m_words[EFFECT_COLOR + i] = s_stage.m_words[EFFECT_COLOR + i];
}

void ResetToneScale() { s_current.m_words[TONE_PARAM_1] = s_stage.m_words[TONE_PARAM_1]; }

bool IsFieldPostProcessOn() { return s_fieldPostProcess; }
void DisableFieldPostProcess() { s_fieldPostProcess = false; }
// Only the pointer is kept and nothing here releases the texture, so it must be replaced or set to
// null before the texture goes away.
void SetFieldFilterTexture(Zodiv::PRendering::PTexture2D* texture) { s_filterTexture = texture; }
Zodiv::PRendering::PTexture2D* GetFieldFilterTexture() { return s_filterTexture; }

void FieldParam::Apply() const {
    s_fieldPostProcess = true;
    // Words 6, 7, 14, 15, 22 and 23 are not the stage's to set.
    for (int32_t word = 0; word < FIELD_PARAM_WORDS; ++word) {
        const int32_t inRow = word % 8;
        if (word < EFFECT_COLOR && (inRow == 6 || inRow == 7)) continue;
        s_current.m_words[word] = m_words[word];
    }
    // Copied from the current record rather than from this one, so the six skipped words match in
    // both copies. It also has to precede the refresh, so that code called from there finds both
    // copies up to date.
    s_stage = s_current;
    RefreshActorModels();
    if (CGameWorld* world = GetGameWorld(); world != nullptr && world->m_lightBlock != nullptr) {
        for (int32_t i = 0; i < 3; ++i) world->m_lightBlock->m_globalAmbientColor[i] = s_current.GetFloat(AMBIENT_COLOR + i);
    }
    CPostProcessCtrl::RestartLuminanceAdaptation();
}

void RefreshActorModels() {
    if (s_refreshActorModels != nullptr) s_refreshActorModels();
}
void SetActorModelRefresh(void (*refresh)()) { s_refreshActorModels = refresh; }

void StartTintFlash(float delay, float peak, float end) {
    // A restart in mid-flash would take the already tinted colour as its base, and the tint would
    // build up.
    if (s_tintFlash.m_running) return;
    s_tintFlash.m_delay = delay;
    s_tintFlash.m_peak = peak;
    s_tintFlash.m_end = end;
    s_tintFlash.m_elapsed = 0.0f;
    ReadColor(EFFECT_COLOR, s_tintFlash.m_baseColor);
    s_tintFlash.m_running = true;
}

void UpdateTintFlash() {
    TintFlash& flash = s_tintFlash;
    if (!flash.m_running) return;
    const float e = flash.m_elapsed + GetEffectFrames();
    flash.m_elapsed = e;
    // Elapsed time includes the delay, so peak and end also count from the start: with delay 10
    // and peak 30, the first rise lasts 20 frames.
    if (!(e > flash.m_delay)) return;
    float c[4] = {flash.m_baseColor[0], flash.m_baseColor[1], flash.m_baseColor[2], flash.m_baseColor[3]};
    if (e < flash.m_peak) {
        const float rise = std::pow(e / flash.m_peak, 2.0f);
        // The 0.2 holds green and blue at full strength early on, then they fall: with peak 20, e
        // = 5 gives 1.14, capped to 1; e = 10 gives 0.95; just before the peak it nears 0.2.
        const float f = std::min(1.0f - rise + 0.2f, 1.0f);
        c[1] *= f;
        c[2] *= f;
    } else {
        const float u = std::clamp((e - flash.m_peak) / (flash.m_end - flash.m_peak), 0.0f, 1.0f);
        // 1.57 is about a quarter turn, so d climbs from 0 at the peak and the factor 1.2 brings
        // it to 1 at u of about 0.63, before the end. Alpha starts at 3 times its base and is back
        // to 1 times once d reaches 2/3.
        const float d = std::min(std::fabs(1.2f * std::sin(u * 1.57f)), 1.0f);
        c[1] *= d;
        c[2] *= d;
        c[3] *= std::max(3.0f * (1.0f - d), 1.0f);
        // The return skips the write below, which would overwrite the restored stage colour with
        // one computed from the base.
        if (e >= flash.m_end) {
            flash.m_running = false;
            ResetEffectColor();
            return;
        }
    }
    SetEffectColor(c[0], c[1], c[2], c[3]);
}

void ResetTintFlash() { s_tintFlash = {false, 0.0f, 0.0f, 0.0f, 0.0f, {1.0f, 1.0f, 1.0f, 1.0f}}; }
const TintFlash& GetTintFlash() { return s_tintFlash; }

void SetEffectSpeed(float speed) { s_effectSpeed = speed; }
float GetEffectSpeed() { return s_effectSpeed; }
// At speed 1 a frame time of 1/30 second gives about 2 effect frames; speed 0 stops everything
// that counts in them, the tint flash included.
float GetEffectFrames() { return vor::GetFrameTime() / SECONDS_PER_EFFECT_FRAME * s_effectSpeed; }

float GetScreenWidth() {
    const Zodiv::PFramework::PApplication* application = Zodiv::PFramework::PApplication::GetApplication();
    return application != nullptr ? float(uint32_t(application->getWidth())) : 0.0f;
}

float GetScreenHeight() {
    const Zodiv::PFramework::PApplication* application = Zodiv::PFramework::PApplication::GetApplication();
    return application != nullptr ? float(uint32_t(application->getHeight())) : 0.0f;
}

float GetRenderWidth() {
    return GetScreenWidth();
}

float GetRenderHeight() {
    return GetScreenHeight();
}

// Points at a member inside the game world, so it must not be kept beyond that world's life.
Zodiv::PCameraPerspective* GetMainCamera() {
    CGameWorld* world = GetGameWorld();
    return world != nullptr ? &world->m_camera : nullptr;
}

}  // namespace vor::zodiv
