#pragma once
// The drawing layer's effects read the actors through readers the game
// installs at boot: where the player stands, a character's motion window,
// bones and berserk look for its weapon trail, and a model's bone for its
// reload sparks.
void InstallActorEffectReaders();
