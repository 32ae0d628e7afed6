#pragma once
// What a server process does so that memory it no longer uses goes back to
// the system: the allocator's settings, set once, and the release of its free
// pages, asked for after requests with large bodies and on a timer.

namespace plat::http {

// Sets the C allocator for a server of many threads: large blocks mapped on
// their own, and a bounded number of arenas. Process-wide: call once in main,
// before any thread starts.
void configureServerAllocator();

// Gives the allocator's free pages back to the system. Any thread, several
// at once; on a heap of gigabytes it takes some tens of milliseconds, during
// which threads allocating from the arena being walked wait.
void releaseFreeMemory();

}  // namespace plat::http
