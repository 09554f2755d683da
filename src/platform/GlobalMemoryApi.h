#pragma once

// The Windows memory-block and window calls that the host's integration library hands its results
// through. On Windows these are the system's own; elsewhere the project's `winmem` library provides
// them, so the program and a stand-in library loaded beside it share one handle table.

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
extern "C" {
std::uint32_t GlobalAlloc(std::uint32_t flags, std::size_t bytes);
void* GlobalLock(std::uint32_t handle);
std::int32_t GlobalUnlock(std::uint32_t handle);
std::uint32_t GlobalFree(std::uint32_t handle);
std::size_t GlobalSize(std::uint32_t handle);
std::uint32_t GetActiveWindow(void);
}

inline constexpr std::uint32_t GMEM_FIXED = 0x0000;
inline constexpr std::uint32_t GMEM_MOVEABLE = 0x0002;
inline constexpr std::uint32_t GMEM_ZEROINIT = 0x0040;
inline constexpr std::uint32_t GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
#endif
