/*
 * Starts, pumps and shuts down the Steam client, with a flag that blocks a second start until a
 * shutdown has cleared it.
 */
#include "PlatformClient.h"

#include "client/Client.h"

namespace {

bool g_clientStarted = false;

}  // namespace

bool PlatformClientInit() {
    if (g_clientStarted) return true;
    g_clientStarted = true;
    return platform::client::SteamAPI_Init();
}

void PlatformClientShutdown() {
    if (!g_clientStarted) return;
    g_clientStarted = false;
    platform::client::SteamAPI_Shutdown();
}

void PlatformClientRunCallbacks() {
    platform::client::SteamAPI_RunCallbacks();
}
