#pragma once
// What each DXGI format is in OpenGL: its storage, the client layout that
// uploads and read-backs use, its family (the typeless format whose views it
// may share) and what it can be bound as.
#include <GL/glcorearb.h>

#include <cstdint>

#include "d3d11/D3D11Types.h"

namespace platform::d3d11 {

enum FormatFlag : uint16_t {
    FORMAT_TYPELESS = 0x1,
    FORMAT_INTEGER = 0x2,     // uint or sint: cleared and read as integers
    FORMAT_SIGNED = 0x4,      // with FORMAT_INTEGER: sint
    FORMAT_NORMALISED = 0x8,  // unorm or snorm vertex data
    FORMAT_DEPTH = 0x10,
    FORMAT_STENCIL = 0x20,
    FORMAT_COMPRESSED = 0x40,  // 4 x 4 blocks
    FORMAT_SRGB = 0x80,
    FORMAT_RENDERABLE = 0x100,
    FORMAT_D24S8 = 0x200,      // Direct3D keeps depth in the low 24 bits, GL in the high
    FORMAT_VERTEX = 0x400,     // usable as vertex data
};

struct FormatInfo {
    DXGI_FORMAT format;
    DXGI_FORMAT family;  // the typeless format of its family
    uint8_t bytes;       // per pixel, or per block when compressed
    uint8_t components;
    uint16_t flags;
    GLenum internal;     // storage and views
    GLenum layout;       // client components (GL_RGBA, GL_BGRA, GL_RED_INTEGER, ...)
    GLenum type;         // client type
};

// Null for formats this stand-in does not know.
const FormatInfo* FindFormat(DXGI_FORMAT format);

// The storage of a resource of the format: a depth-bound typeless format is
// stored as its depth format, other typeless formats as their first member.
GLenum StorageFormat(const FormatInfo& info, UINT bindFlags);

// Bytes of one row of a level `width` pixels wide, and how many rows it has
// (block rows for compressed formats).
UINT RowBytes(const FormatInfo& info, UINT width);
UINT RowCount(const FormatInfo& info, UINT height);

}  // namespace platform::d3d11
