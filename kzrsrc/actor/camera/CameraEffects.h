#pragma once
// The camera effects the gameplay camera carries out: the zoom knows the
// camera whose field of view it changes, and a cancel puts that field of
// view back.
namespace Zodiv {
class PCameraPerspective;
}

// The camera the zoom drives; the gameplay camera registers its own.
void SetCameraEffectsCamera(Zodiv::PCameraPerspective* camera);
// Ends a running zoom at once and restores the field of view it saved; the
// surround pull-back is left as it is.
void CancelCameraEffects();

// The camera allows zooms and shakes in its free-follow and lock-on
// behaviours; it says so every frame.
void AllowCameraZoom();
void DisallowCameraZoom();
// Replaces the running shake while a camera is registered and allows it;
// nothing otherwise. Frames count down at 60 per second.
void SetScreenShakeAmplitude(float frames, float amplitude);
// The shake the camera applies: remaining frames and amplitude.
void GetScreenShake(float* frames, float* amplitude);

// The surround pull-back: while the heroine is surrounded the orbit distance
// is drawn out towards 550 over three seconds; released, the pull keeps its
// course three more seconds, then falls back over five. Engaging again starts
// from where the pull stands.
void EngageSurroundPull();
void ReleaseSurroundPull();
bool IsSurroundPullEngaged();
// The orbit distance with the pull applied.
void ApplySurroundPull(float* distance);
// The camera's per-frame step of its effects, dt in seconds.
void StepCameraEffects(float dt);
