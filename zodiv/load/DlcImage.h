#pragma once
// Additional-content archives ("dlc/dlc%02d/data%02d.dlc"): every whole
// 8-byte word is scrambled by an exclusive-or with one fixed value. Once
// unscrambled, the archive starts with a signed 32-bit count c, followed at
// offset 4 by c records of 16 bytes: the package container's offset from the
// archive start (signed 32-bit), a word not used, the package's NameHash, a
// word not used. All little-endian.
#include <cstddef>
#include <cstdint>

#include "NameHash.h"

// The program's scramble value; archives are made and scanned with it.
constexpr uint64_t DLC_SCRAMBLE_KEY = 0x5A4B36A1C37E0D59ull;
constexpr uint32_t DLC_HEADER_SIZE = 4;
constexpr uint32_t DLC_RECORD_SIZE = 16;

// XORs each of the first size / 8 words (little-endian) with the key; the
// trailing bytes stay. Sizes below 8 change nothing. Returns the words done.
// Scrambling and unscrambling are the same operation.
uint32_t DescrambleDlcImage(void* bytes, uint32_t size);

// The container offset of the first record whose hash is `hash` in an
// unscrambled archive of size bytes. Null when found; else why not.
const char* FindDlcPackage(const void* archive, uint32_t size, NameHash hash, uint32_t* offset);
