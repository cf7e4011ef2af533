#pragma once
// The sound requests at actors read the actors, the gameplay camera and the
// player through readers the game installs at boot.
void InstallActorSoundReaders();
