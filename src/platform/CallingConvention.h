#pragma once

// The host's libraries use the standard Windows calling convention on their 32-bit target; every
// operation pointer and every stand-in export is declared with this macro so the ABI is stated
// once.
#if defined(_WIN32)
#define HOST_CALL __stdcall
#else
#define HOST_CALL
#endif
