#pragma once
// A picture read from a file to become the canvas image or the glow pattern (the glow pattern
// padded to a square), with its texture's mip levels. Reading it touches nothing of the program,
// so it may run on any thread; it is put into the document on the GUI thread, where only the
// texture's upload is left. ZonelApp::loadCanvasImage and ZonelApp::loadGlowPattern are the two
// steps at once. Once the process is ending (BusyWork::stopping) a read stops and gives nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class ZonelApp;
struct DocData;
namespace Util {
struct MipLevels;
}

struct PreparedPicture {
    std::string path;
    // The file gave a whole picture. The pixels are missing when it did not or, for the canvas
    // image, when no copy could be made for the document file.
    bool decoded = false;
    std::unique_ptr<unsigned char[]> pixels;
    int width = 0;
    int height = 0;
    std::shared_ptr<const Util::MipLevels> levels;
    // The canvas image's bytes for the document file.
    std::unique_ptr<unsigned char[]> copy;
    unsigned int copySize = 0;
};

namespace PreparedPictures {

PreparedPicture canvasImage(const std::string& path);
PreparedPicture glowPattern(const std::string& path);
// The canvas image from the bytes a document keeps for it (its file's own bytes or a PNG), decoded
// as canvasImage decodes its file, the bytes kept as the copy; version 6 documents stored it with
// red and blue swapped. Not decoded when the bytes are not a picture.
PreparedPicture canvasImageFromCopy(const unsigned char* bytes, std::size_t size, bool redBlueSwapped);
// A glow pattern a document stored as pixels (bytes of them): its levels, and its own copy of the
// pixels when it is too large for the default pattern's buffer (GlowPattern::install copies the
// others). Nothing when the bytes are not width x height pixels.
PreparedPicture storedGlowPattern(const unsigned char* pixels, std::size_t bytes, int width, int height);
// Put the picture into the document, or tell the user (an alert) why it can't be; true when it
// went in.
bool putCanvasImage(ZonelApp& app, PreparedPicture picture);
bool putGlowPattern(ZonelApp& app, PreparedPicture picture);

// The picture read on a worker thread while the window goes on painting, then put in; for
// pictures the user gives. Dropped, with a log line, when its Errand is no longer wanted once it
// is read (another document was begun meanwhile, or the process is ending). True only when the
// picture went into the document: a caller acts on the result through this answer alone.
bool giveCanvasImage(ZonelApp& app, const std::string& path);
bool giveGlowPattern(ZonelApp& app, const std::string& path);

// The canvas image or glow pattern of the document, its size and its texture's levels: the levels
// a picture was put in with (putCanvasImage, putGlowPattern, keepLevels), or made here, on the
// calling thread, for one put in without. Every change of the document's canvas image or glow
// pattern goes through those, or forgets the levels (forgetLevels), so that levels kept for a
// buffer are never taken for another buffer at the same address.
enum class Picture { Canvas, Glow };
std::shared_ptr<const Util::MipLevels> levelsOf(const DocData& data, Picture picture);
void keepLevels(const DocData& data, Picture picture, std::shared_ptr<const Util::MipLevels> levels);
void forgetLevels(Picture picture);

// Counts the documents begun (New, and every read), so that a picture read for one document is
// not put into the next.
std::uint64_t documentsBegun();
void noteDocumentBegun();

}  // namespace PreparedPictures
