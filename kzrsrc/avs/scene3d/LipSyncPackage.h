#pragma once
// The package the script 3D host takes the actors' lip-sync data from: a
// slot the title set-up owns and loads; null while none is registered.
class CCatAsset;

void SetLipSyncPackage(CCatAsset* package);
CCatAsset* GetLipSyncPackage();
