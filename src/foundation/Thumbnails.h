#pragma once
// The desktop's shared thumbnail cache, where file managers look for a file's picture: a PNG
// named by the MD5 (in hex) of the file's URI, in $XDG_CACHE_HOME/thumbnails/normal (longest
// side 128 pixels) and .../large (256 pixels), carrying the URI and the file's modification
// time (seconds) as the text chunks "Thumb::URI" and "Thumb::MTime". A file manager takes a
// thumbnail only while that time matches the file's, so it is written after the file.

#include <string>
#include <vector>

namespace Thumbnails {

// The file's URI as the cache and the file managers name it: "file://" and the absolute path
// ("." and ".." taken out) with every byte but letters, digits and -._~!$&'()*+,=:@/ written as
// %XX. The path is taken as the file name's bytes, not read as text.
std::string uriFor(const std::string& path);

// The thumbnail of the file in one size folder ("normal" or "large").
std::string thumbnailPath(const std::string& path, const char* sizeFolder);

// The picture (RGBA rows) scaled to toWidth x toHeight, filtered over each output pixel's
// footprint (a triangle twice its width), in premultiplied alpha so that transparent pixels lend
// no colour: fine lines of a large picture average to an even tone instead of beating into
// stripes. Empty for an empty size or when memory is short.
std::vector<unsigned char> scaledDown(const unsigned char* rgba, int width, int height, int toWidth, int toHeight);

// Writes both thumbnails of the existing file at `path` from the picture (RGBA rows, top to
// bottom), each scaled down (scaledDown) until its longest side fits the folder's size; a
// smaller picture is kept as it is. Each goes to a temporary name in its
// folder and is renamed into place, so a reader never sees half a file; folders that are missing
// are made, readable only by the user. Logs and returns false when a thumbnail could not be
// written.
bool writeForFile(const unsigned char* rgba, int width, int height, const std::string& path);

}  // namespace Thumbnails
