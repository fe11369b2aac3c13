#pragma once
// The heap's free pages given back to the system once the document has let go of large pictures
// (New, Open, a texture removed or given another picture).
//
// glibc keeps freed blocks for reuse: a large one mapped on its own goes back when it is freed,
// but once such blocks were freed the allocator keeps blocks of their size in its arenas, and a
// small block allocated after one pins the pages below it. malloc_trim gives the pages of the
// free blocks back, in every arena (the worker threads' that decoded the pictures too).
// The GL frees a texture's storage only as the next frame is drawn, so the trim waits for that
// frame, and a moment more for the other views to draw theirs. On a heap of a few hundred
// megabytes a trim takes longer than a frame, so it runs on a pool thread.

namespace HeapTrim {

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
