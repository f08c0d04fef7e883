// A region of memory below 4 GiB, for objects whose addresses travel in
// 32-bit fields of the scenario code (flag cells and flag names). Blocks are
// carved from chunks that are never moved, so a block keeps its address until
// the whole region is released; the region grows by adding chunks.
#pragma once
#include <cstddef>
#include <cstdint>

struct LowRegion;

// An empty region with its first chunk reserved, or null when no memory
// below 4 GiB can be had.
LowRegion *LowRegion_Create();
// A zero-filled block aligned for pointers, or null. Each call counts as one
// allocation for the failure switch of platform/memory.h.
void *LowRegion_Alloc(LowRegion *region, size_t size);
// Gives a block back. Only the most recent block's space is reused; any other
// block's space returns with the whole region.
void LowRegion_Free(LowRegion *region, void *block, size_t size);
// Unmaps every chunk and nulls the handle; a null handle is left alone.
// A first chunk at the fixed base stays mapped (and unusable) for the next
// region made there, until the base or the map mode is set again.
void LowRegion_Release(LowRegion **region);

// How chunks are obtained, for tests of the fallbacks: every way in turn
// (the default), address hints only, or none at all (no low memory).
enum LowMapMode { LOWMAP_AUTO, LOWMAP_HINTS_ONLY, LOWMAP_NONE };
void LowRegion_SetMapMode(LowMapMode mode);

// Places the first chunk of every region made from now on exactly at base
// (a multiple of 64 KiB below 4 GiB), later chunks right behind it, so that
// the same allocations give the same addresses in every run; 0 (the
// default) leaves placement to the system. Where base is taken, the region
// is placed as by default and LowRegion_PlacedAtBase turns false.
void LowRegion_SetFixedBase(uintptr_t base);
// Whether every region made since LowRegion_SetFixedBase lies at the base.
bool LowRegion_PlacedAtBase();
