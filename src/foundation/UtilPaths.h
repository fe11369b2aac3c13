#pragma once
#include <cstdint>
#include <string>
#include <vector>

class QByteArray;
class QFile;
class QFileDevice;
class QIODevice;

namespace Util {

std::string resourcesDirectory();
std::string getDefaultSaveDir();
std::string getDirectoryForFile(std::string path);
std::string getFileSansDirectory(std::string path);
std::string getFileExtension(std::string path);
std::string changeExtension(std::string path, std::string extension);
std::string relativePathForFile(std::string file, std::string directory);
std::vector<std::string> listDir(std::string directory);
// A regular file this program may read (never waits on a pipe or a device to answer).
bool fileExists(std::string path);
// Why the path cannot be read as a file, as the end of a sentence ("it is a folder, not a file");
// empty when it names a regular file this program may read. Never blocks: pipes, devices and
// sockets are refused by their kind, without being opened.
std::string fileProblem(const std::string& path);
// fileProblem's reason for a name that nothing has.
inline constexpr const char* kFileMissing = "it doesn't exist";
// Opens the path for reading into `file` when it is a regular file; else false with the reason
// (as fileProblem words it) in `why`. The descriptor is opened without waiting and checked once
// open, so a file swapped for a pipe after fileProblem looked cannot block the reader.
bool openRegularFile(QFile& file, const std::string& path, std::string* why = nullptr);
// "Zonels can't open PATH:  REASON." for the user.
std::string cannotOpenText(const std::string& path, const std::string& why);
// True when the path names a readable regular file; else the user is told why, naming it.
bool usableFileOrAlert(const std::string& path);
// Writes the text whole through a save file, or leaves the file at the path as it was; false when
// nothing was written, with the system's error number of the failure in `error` (0 when unknown).
bool writeWholeFile(const std::string& path, const std::string& text, int* error = nullptr);
// Why a write to the file failed. A write the system took only in part (a full disk) leaves Qt's
// text at "Unknown error"; the error number set by the failed call (errno, cleared before it)
// then names the cause.
std::string writeErrorText(const QFileDevice& file, int code);
int64_t getFileModTime(std::string path);

// Files are read into memory, never mapped: a mapped file that another program cuts short
// meanwhile (a texture being rewritten while it is reloaded) ends the program with SIGBUS at the
// next touch of a page past its new end. The bytes of one file held in memory stay below this.
inline constexpr int64_t kMaxFileBytes = int64_t(1) << 31;
// Appends up to `most` bytes from the device's position to `out`, fewer when the device ends
// first; false, with `out` as it was, when memory is short.
bool readUpTo(QIODevice& device, int64_t most, QByteArray& out);
enum class ReadResult { Read, TooLarge, OutOfMemory };
// Appends the device's bytes from its position to its end to `out`, when `out` then holds fewer
// than `limit` bytes; else (TooLarge, or OutOfMemory) `out` stays as it was. A device that knows
// its size (a file) is read up to the size it had when this began: a file that shrinks meanwhile
// gives the bytes that were there, one that grows is read no further. Any other device is read in
// pieces until it gives no more.
ReadResult readAll(QIODevice& device, QByteArray& out, int64_t limit = kMaxFileBytes);
// A readable regular file whose extension names a kind of file the program opens.
bool weCanUseFile(std::string path);
// Whether the name's extension is one the program opens (the file is not looked at).
bool hasUsableExtension(const std::string& path);
std::string imageFiles();
// The extension a file dialog's type offers, e.g. "png" for "PNG Image (*.png)"; empty when it
// names none (or only "*").
std::string filterExtension(const std::string& filter);
// The name typed without the white space after it (a name is almost never meant to end in
// spaces, and they would keep its extension from being seen).
std::string withoutTrailingSpace(const std::string& name);
// The name a save dialog gives the answer `path` when the chosen type's extension is `extension`:
// white space after the name is dropped (withoutTrailingSpace); then a file name without a '.'
// gets "." + extension (as Qt's dialog adds its default suffix), one ending in '.' gets the
// extension after that dot; with `always`, any other file name not ending in "." + extension (in
// any case) gets "." + extension as well. An empty path or extension, or a path naming a folder,
// is otherwise left as it is.
std::string savedFileName(const std::string& path, const std::string& extension, bool always);

}  // namespace Util
