/*
 * Keeps one program-wide pointer, stored and returned without touching the package.
 */
#include "LipSyncPackage.h"

namespace {
CCatAsset* g_lipSyncPackage = nullptr;
}

void SetLipSyncPackage(CCatAsset* package) { g_lipSyncPackage = package; }
CCatAsset* GetLipSyncPackage() { return g_lipSyncPackage; }
