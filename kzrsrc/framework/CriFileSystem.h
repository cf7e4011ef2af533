#pragma once
// Start-up and shut-down of the audio kit's file system, which the boot task
// performs: the kit's error reports go to the standard error stream and its
// memory comes from the engine heap.
#include <cstdint>

void InitCriFileSystem();
void FinalizeCriFileSystem();
// Writes "Cri Error <the kit's text for the message>" to the standard error stream.
void CriErrorCallback(const char* errid, uint32_t p1, uint32_t p2, uint32_t* parray);
