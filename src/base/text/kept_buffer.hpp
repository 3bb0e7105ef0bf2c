// One large output buffer kept from a conversion for the next.
//
// A writer's output of a megabyte or more is a fresh block of the heap each time: its pages are
// faulted in (and zeroed by the system) as they are first written, and when the buffer goes, the
// C library hands the top of the heap back to the system, with the room the output's str had
// taken above it. Each call then pays for every page of its output twice, a few microseconds a
// page, as much as a fifth of a fast conversion. A buffer kept from the last call is already in
// the process: the writer that asks for room takes it, and the caller gives the output back once
// it has copied it out. Only one buffer is kept, up to kMaxKept bytes of room.
#pragma once

#include <cstddef>
#include <string>

namespace brenk_base::kept_buffer {

// Room below this is asked of the heap as before: a small buffer costs few pages.
inline constexpr std::size_t kKeptFrom = std::size_t{256} << 10;
// Room above this is not kept between calls: the pages would stay in the process while idle.
inline constexpr std::size_t kMaxKept = std::size_t{16} << 20;

// An empty string with room for at least `room` bytes when the kept buffer is that large (it is
// then no longer kept), else an empty string with no room: the caller reserves as it would.
std::string take(std::size_t room);

// Keeps `text`'s room for the next `take` when it is between kKeptFrom and kMaxKept (the text
// itself is dropped); else `text` is freed as usual.
void give_back(std::string&& text) noexcept;

// Room of the buffer kept now, 0 if none (for tests).
std::size_t kept_room() noexcept;

// Frees the kept buffer (for tests).
void drop() noexcept;

}  // namespace brenk_base::kept_buffer
