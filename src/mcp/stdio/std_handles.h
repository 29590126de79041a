#pragma once
// The process's standard handles, the one place that knows the operating system's calls for
// them: opening the missing ones at start, telling whether the reactor may watch one, and
// blocking reads and writes where it may not.

#include "errors/result.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace quillbox::mcp {

inline constexpr int stdin_handle = 0;
inline constexpr int stdout_handle = 1;

// Opens each of standard input, output and error that is closed on the null device, so that
// no descriptor opened later takes its number and receives what was meant for it. To be
// called first thing in main.
void open_missing_std_handles();

// True when `handle` is a pipe or a socket that standard error does not share: the reactor
// can watch it, and making it non-blocking cannot make a log line fail.
bool reactor_can_watch(int handle);

// The handle's status flags, to be put back with `restore_flags` when the transport ends.
int handle_flags(int handle);
void restore_flags(int handle, int flags);

// On a handle made non-blocking: what standard input has now, without waiting. The bytes read
// (0 at the end of input, or after a read error); nullopt when nothing is there yet.
std::optional<std::size_t> read_stdin_now(char* data, std::size_t size);

// One write to standard output gathers at most this many parts.
inline constexpr std::size_t max_write_parts = 64;

// On a handle made non-blocking: how much of `parts`, one after another, standard output takes
// now in one write, without waiting (parts past the first `max_write_parts` wait for the next);
// fails with the error's text when the write failed.
Result<std::size_t> write_stdout_now(std::span<const std::string_view> parts);

// Reads up to `size` bytes from standard input, waiting; 0 at the end of input. A read error
// counts as the end.
std::size_t read_stdin(char* data, std::size_t size);

// Writes all of `bytes` to standard output, waiting; fails with the error's text.
Result<void> write_stdout(std::string_view bytes);

}  // namespace quillbox::mcp
