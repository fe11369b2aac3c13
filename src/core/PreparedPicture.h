#pragma once
// A picture read from a file to become the canvas image or the glow pattern (the glow pattern
// padded to a square). Reading it touches nothing of the program, so it may run on any thread;
// it is put into the document on the GUI thread. ZonelApp::loadCanvasImage and
// ZonelApp::loadGlowPattern are the two steps at once.

#include <cstdint>
#include <memory>
#include <string>

class ZonelApp;

struct PreparedPicture {
    std::string path;
    // The file gave a whole picture. The pixels are missing when it did not or, for the canvas
    // image, when no copy could be made for the document file.
    bool decoded = false;
    std::unique_ptr<unsigned char[]> pixels;
    int width = 0;
    int height = 0;
    // The canvas image's bytes for the document file.
    std::unique_ptr<unsigned char[]> copy;
    unsigned int copySize = 0;
};

namespace PreparedPictures {

PreparedPicture canvasImage(const std::string& path);
PreparedPicture glowPattern(const std::string& path);
// Put the picture into the document, or tell the user (an alert) why it can't be.
void putCanvasImage(ZonelApp& app, PreparedPicture picture);
void putGlowPattern(ZonelApp& app, PreparedPicture picture);

// The picture read on a worker thread while the window goes on painting (BusyWork), then put in;
// for pictures the user gives. Dropped, with a log line, when another document was begun
// meanwhile.
void giveCanvasImage(ZonelApp& app, const std::string& path);
void giveGlowPattern(ZonelApp& app, const std::string& path);

// Counts the documents begun (New, and every read), so that a picture read for one document is
// not put into the next.
std::uint64_t documentsBegun();
void noteDocumentBegun();

}  // namespace PreparedPictures
