#pragma once
// The stage's screen parameters: fog, two fixed fill lights, ambient colour,
// the effect colour that tints the picture, bloom, tone and focus, as one
// record of 48 words. Two copies live for the whole run: the current one,
// which every pass and the mesh parameters read, and the stage's, to which
// short-lived changes are reset. Both hold the defaults from the screen-effect
// start-up until a stage applies its own.
//
// Also the few frame-level readings all screen effects share: effect frames,
// the screen size and the effect speed.
#include <cstdint>

namespace Zodiv {
class PCameraPerspective;
}
namespace Zodiv::PRendering {
class PTexture2D;
}

namespace vor::zodiv {

constexpr int32_t FIELD_PARAM_WORDS = 48;

// The stage asset's layout, little-endian 32-bit words: floats except words
// 36 and 37 (integers). Words 6, 7, 14, 15, 22 and 23 are never taken.
struct FieldParam {
    uint32_t m_words[FIELD_PARAM_WORDS];

    float GetFloat(int32_t word) const;
    void SetFloat(int32_t word, float value);
    int32_t GetInt(int32_t word) const { return int32_t(m_words[word]); }
    void SetInt(int32_t word, int32_t value) { m_words[word] = uint32_t(value); }

    // The stage's look takes effect: field post-processing on, the words it
    // carries into the current copy and the whole current copy over the
    // stage copy, the actor models refreshed, the ambient colour into the
    // game world's record, the luminance adaptation restarted.
    void Apply() const;
};
static_assert(sizeof(FieldParam) == 192);

// Why a stage's record cannot be applied, or null: a word it carries that is
// not a finite float (the two integers aside), a fog distance or a bloom
// deviation of 0 (both divide).
const char* FieldParamFault(const FieldParam& record);

// Writes the defaults into the record; the words they do not name stay.
void InitFieldParamDefaults(FieldParam& record);
// Both copies all zero, then the defaults: the screen-effect start-up.
void ResetFieldParams();
const FieldParam& GetCurrentFieldParam();
const FieldParam& GetStageFieldParam();

// Plain reads of the current copy.
void GetLight3Color(float out[4]);
void GetLight4Color(float out[4]);
void GetFogColor(float out[4]);
void GetAmbientColor(float out[4]);
void GetEffectColor(float out[4]);
int32_t GetFogParamA();
int32_t GetFogParamB();
float GetBloomDeviation();
float GetBloomMultiplier();
float GetToneParam1();
float GetToneParam2();
float GetFocusPlaneDistance();
float GetFocusRange();
float GetFocusBlurRange();
// Always (0, 1, 0) and (0, -1, 0).
void GetLight3Direction(float out[3]);
void GetLight4Direction(float out[3]);

// Words 24-27 of the current copy; the reset takes them, or word 41, back
// from the stage copy.
void SetEffectColor(float r, float g, float b, float a);
void ResetEffectColor();
void ResetToneScale();

// Whether the stage's field post-processing runs: a stage's parameters turn
// it on; the start-up and a released light controller turn it off. The
// parameters stay.
bool IsFieldPostProcessOn();
void DisableFieldPostProcess();
// The stage's filter texture (null for none), which the bloom combine reads.
void SetFieldFilterTexture(Zodiv::PRendering::PTexture2D* texture);
Zodiv::PRendering::PTexture2D* GetFieldFilterTexture();

// Makes every actor model take up the current values; nothing until the
// actor layer installs its refresh (while its manager lives).
void RefreshActorModels();
void SetActorModelRefresh(void (*refresh)());

// The timed tint of the effect colour a transformation starts. Idle with a
// white base colour after a reset.
struct TintFlash {
    bool m_running;
    float m_delay;
    float m_peak;
    float m_end;
    float m_elapsed;
    float m_baseColor[4];
};
void ResetTintFlash();
const TintFlash& GetTintFlash();
// Delay, peak and end in effect frames; ignored while a flash runs. The
// current effect colour is the base.
void StartTintFlash(float delay, float peak, float end);
// Once per frame: towards red until the peak, back and brighter until the
// end, where the stage's effect colour returns.
void UpdateTintFlash();

// The factor by which effect time runs; the start-up sets 1.0.
void SetEffectSpeed(float speed);
float GetEffectSpeed();
// The frame's scaled game time in 60ths of a second, times the effect speed.
float GetEffectFrames();
// The application's display size in pixels; 0 without an application.
float GetScreenWidth();
float GetScreenHeight();
// The render surface's size in pixels: the back buffer, made at the display size.
float GetRenderWidth();
float GetRenderHeight();
// The game world's main camera; null without a game world.
Zodiv::PCameraPerspective* GetMainCamera();

}  // namespace vor::zodiv
