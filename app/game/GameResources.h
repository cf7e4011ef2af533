#pragma once
// The program file's resources, which the Windows build's resource script
// compiles into the executable: icon 101, the window's large and small icon.
// The executable hands them to the platform before anything of it runs.

// Adds them to the program's resources; calling it again changes nothing.
void AddGameResources();
