#pragma once
// Resident memory of a process, for tests that bound what clients can make the server hold.

#include <sys/types.h>

namespace quillbox::test {

// AddressSanitizer holds freed memory back in quarantine: resident memory tells nothing there.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLBOX_QUARANTINES_MEMORY
#endif
#endif
#ifdef QUILLBOX_QUARANTINES_MEMORY
inline constexpr bool resident_memory_tells = false;
#else
inline constexpr bool resident_memory_tells = true;
#endif

// VmRSS of process `pid` in KiB, from /proc/<pid>/status; 0 when it cannot be read.
long resident_kib(pid_t pid);
// The same for this process.
long own_resident_kib();
// The most this process has held resident (VmHWM) in KiB since it started, or since the last
// `restart_own_peak_resident`.
long own_peak_resident_kib();
// Starts a new peak from what this process holds resident now.
void restart_own_peak_resident();

// Descriptors this process holds open, from /proc/self/fd.
long open_descriptors();

}  // namespace quillbox::test
