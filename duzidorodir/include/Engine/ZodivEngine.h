#pragma once
// Engine start-up and shut-down. The entry point starts the engine once;
// shut-down also runs at process exit, where a second call does nothing.
// The entry point sets the number of job workers (SetWorkerThreadCount)
// before start-up.
#include "ZodivResult.h"
#include "ZodivThreadPool.h"

namespace Zodiv {

// Registers the core reflected classes, initialises every module in list
// order, starts the clock and the job pool. The first failing step's result
// comes back at once with nothing undone, and the engine stays uninitialised.
// 0 when the engine already runs.
PResult InitializeEngine();
// Terminates every module in list order and takes the engine down; nothing
// when the engine is not initialised.
void TerminateEngine();

}  // namespace Zodiv
