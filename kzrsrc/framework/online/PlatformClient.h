#pragma once
// The game's connection to the platform client: started in the
// application's start-up phase, pumped after every main-loop pass (and by
// the leaderboard workers while they wait), shut down in the exit phase. A
// client that does not start leaves the game running without answers.

// The first call starts the client and returns whether it started; later
// calls return true without starting it again.
bool PlatformClientInit();
// Shuts the client down when it was started.
void PlatformClientShutdown();
// Delivers the platform's messages to the game's callbacks.
void PlatformClientRunCallbacks();
