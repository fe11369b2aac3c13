#pragma once
// The document's glow pattern buffer (DocData::mGlowPatternBuffer) and the buffer of the default
// pattern. ZonelApp::buildGlowTexture makes the default pattern in a buffer of 256 x 256 pixels
// and keeps that buffer through new documents; a pattern read from a document that fits is copied
// into it, so that documents read one after another allocate no pattern buffers (and touch no
// fresh pages). The core replaces the document's glow buffer only through ZonelApp (a read,
// buildGlowTexture, loadGlowPattern), which keep this record.

#include <cstddef>
#include <memory>

struct DocData;

namespace GlowPattern {

// Whether buffer is the default pattern's buffer (whatever it holds now).
bool isDefaultBuffer(const unsigned char* buffer);

// Makes the first bytes of pixels the document's glow pattern and sets hasCustomGlow (its size
// is the record's): copied into the default pattern's buffer when that is the document's buffer
// and they fit, else into a buffer of their own that replaces the document's.
void install(DocData& data, const unsigned char* pixels, std::size_t bytes);

// Makes pixels the document's glow pattern buffer (the old one freed) and sets hasCustomGlow;
// the caller sets its size.
void adopt(DocData& data, std::unique_ptr<unsigned char[]> pixels);

}  // namespace GlowPattern
