#pragma once
// The heap's free pages given back to the system once the document has let go of large pictures
// (New, Open, a texture removed or given another picture).
//
// glibc keeps freed blocks for reuse: a large one mapped on its own (keepLargeBlocksApart) goes
// back when it is freed, but smaller ones stay in the arenas, where a small block allocated after
// one pins the pages below it. malloc_trim gives the pages of the free blocks back, in every arena
// (the worker threads' that decoded the pictures too).
// The GL frees a texture's storage only as the next frame is drawn, so the trim waits for that
// frame, and a moment more for the other views to draw theirs. On a heap of a few hundred
// megabytes a trim takes longer than a frame, so it runs on a pool thread.

#include <cstddef>

namespace HeapTrim {

// From the start of the process every block of 4 MB or more is mapped on its own, in every arena
// (the worker threads' too), and freeing it gives its pages back at once. glibc would otherwise
// raise that threshold (up to 32 MB) after the first such block is freed, and later pictures would
// come from the heap, where small blocks allocated after them pin their pages. Free space above
// twice that at the top of a heap is given back as it appears (glibc's own ratio); the trim below
// gives back the rest. Called first thing in main, and by the benchmarks' set-up so that they
// measure the program's heap. Does nothing where malloc is not glibc's (the sanitizers' builds).
void keepLargeBlocksApart();

// Sets `bytes` bytes at `memory` (a block from malloc) to zero. The whole pages inside are given
// back to the system instead of written: they read as zero and take memory again only where they
// are written, so clearing a large store that stays mostly empty leaves it out of the resident
// memory.
void zeroAndGiveBack(void* memory, std::size_t bytes);

// Asks for one trim after the next frame drawn (frameDrawn).
void afterNextFrame();
// A frame was drawn. A trim asked for begins a moment later, on a pool thread; without a Qt
// application (or off its thread), at once on the calling thread.
void frameDrawn();
// A trim is asked for or under way.
bool pending();
// Gives the free pages back now, on the calling thread, and logs the resident memory before and
// after and how long it took.
void now();

}  // namespace HeapTrim
