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
