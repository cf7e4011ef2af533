#pragma once
// The field items reach their models and the player through hooks the game
// installs at boot: the actor manager's assets and model actors, and the
// player's material colour and glow.
void InstallItemActorHooks();
