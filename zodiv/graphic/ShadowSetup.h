#pragma once
// The drawing layer's shadow set-up: the polygon offset with which the
// game's shadow-map pass draws its casters.
float GetShadowSlopeFactor();
float GetShadowConstantBias();
