// ZonelApp: the document file (".znl"), written by save and read back by read in every version
// of the format.
//
// Writing builds the whole file in memory and hands it to a QSaveFile, so the old file stays
// whole until the new one is complete; nothing about the document (name, unsaved mark, folder,
// recent files) changes unless the write succeeded.
//
// Reading parses the whole file into a staged document first: every count, length and offset is
// checked against the bytes that are actually there. Only when the file is sound is the open
// document replaced; a damaged file leaves it exactly as it was.

#include "core/GLContextResources.h"
#include "core/GlowPattern.h"
#include "core/Errand.h"
#include "core/PreparedPicture.h"
#include "core/Texturer.h"
#include "core/ZonelApp.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/BusyWork.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/Profiler.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilBytes.h"
#include "foundation/UtilImages.h"
#include "foundation/UtilPaths.h"
#include "foundation/UtilPlatform.h"
#include "foundation/UtilStrings.h"
#include "foundation/UtilVersion.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

long long ZonelApp::sWriteFailureAfterBytes = -1;

namespace {

constexpr char kMagic[7] = {'Z', 'O', 'N', 'E', 'L', 'S', '!'};
constexpr int kWrittenVersion = 9;
// Versions from this one on are newer than this program.
constexpr int kFirstUnknownVersion = 10;
constexpr int kMaxHeaderSide = 16384;
constexpr int kMaxModeNameLength = 1023;
// Versions 0..2 keep their cells in a grid 256 columns wide, at most 65,536 of them.
constexpr int kOldGridWidth = 256;
constexpr std::size_t kOldGridCells = 65536;
// Version 5 line records address cells in a grid 512 columns wide.
constexpr int kV5GridWidth = 512;
constexpr std::size_t kCellBytes = ZonelBytes::kSize;
constexpr int kLines = ZonelApp::kLinesPerZonel;
constexpr const char* kInvalidFileText = "This is an invalid zonel file!";

// The refusal of a file that is no document, naming it.
std::string invalidFileText(const std::string& path) { return "Zonels can't open " + path + ":  " + kInvalidFileText; }

QString qPath(const std::string& path) { return QString::fromLocal8Bit(path.c_str()); }
unsigned long addressOf(const void* p) { return reinterpret_cast<unsigned long>(p); }

// ---- Little-endian pieces of the outer structure ------------------------------------------------

void putBytes(std::vector<unsigned char>& out, const void* data, std::size_t count) {
    const auto* p = static_cast<const unsigned char*>(data);
    out.insert(out.end(), p, p + count);
}

// The next int32 of the outer structure; 0 and a failed reader when it is not all there.
std::int32_t takeInt32(BlobReader& in) {
    std::int32_t value = 0;
    if (!in.readBytes(&value, 4)) return 0;
    return value;
}

std::int32_t int32At(const unsigned char* bytes, std::size_t offset) {
    std::int32_t value;
    std::memcpy(&value, bytes + offset, 4);
    return value;
}

// ---- The staged document ------------------------------------------------------------------

struct ModeRecord {
    std::string name;
    bool current = false;
    int mode = -1;  // position in the mode list, -1 when this program has no such mode
    std::size_t offset = 0;
    std::size_t length = 0;
};

struct StagedDocument {
    int version = 0;
    bool legacy = false;
    bool untitled = false;
    int width = 0;
    int height = 0;
    std::size_t cellsOffset = 0;
    std::size_t cellsRead = 0;
    bool hasDocData = false;
    unsigned char docData[DocData::kSize] = {};
    std::size_t linesOffset = 0;  // the line records, checked to lie inside the file
    std::size_t lineCount = 0;
    std::vector<ModeRecord> modes;
    int currentMode = -1;  // mode to make current
    bool sawCurrent = false;
    std::string currentName;  // the last record flagged current
    bool missingCurrentMode = false;
    // Blocks.
    bool hasGlow = false;
    const unsigned char* glow = nullptr;  // inside the file's bytes
    std::size_t glowBytes = 0;
    // The canvas image's bytes inside the file's bytes, decoded (off the GUI thread) once the file
    // is known to be sound.
    const unsigned char* canvasImage = nullptr;
    std::size_t canvasImageBytes = 0;
    bool hasTextures = false;
    Texturer::StoredLibrary textures;  // read, not decoded
    bool hasVersionData = false;
    bool sawVersionBlock = false;  // a version block, sound or not
    std::string versionText;
    bool newerVersionData = false;
    // Why the file ends before its last part: a file cut short, read as far as it goes. Empty
    // for a whole file.
    std::string incomplete;
};

// Why a read stopped; the text goes to the log.
struct Damage {
    std::string why;
};

}  // namespace

// ---- Small members --------------------------------------------------------------------------------

void ZonelApp::setFilename(std::string name) {
    std::printf("CHANGE FILENAME FROM %s to %s\n", mFilename.c_str(), name.c_str());
    std::fflush(stdout);
    mFilename = std::move(name);
    mReadOnlyFile.clear();
}

void ZonelApp::setZNLDirectory(std::string folder) {
    Prefs& prefs = Prefs::instance();
    prefs.lastZNLDir = folder;
    prefs.setCallback();
    mZNLDirectory = std::move(folder);
}

void ZonelApp::shiftDocData(unsigned char* bytes) {
    Loggin::instance()(LogLevel::Echo, "Shifting Doc Data!\n");
    // The canvas image's pointer, size and byte count are set by the document's own blocks; they
    // must come through the repair as they are.
    unsigned char kept[DocData::kSize];
    std::memcpy(kept, bytes, DocData::kSize);
    for (int n = 128; n >= 70; --n) bytes[n] = bytes[n - 4];
    for (int n = 128; n >= 92; --n) bytes[n] = bytes[n - 4];
    std::memcpy(bytes + 72, kept + 72, 16);
    std::memcpy(bytes + 96, kept + 96, 12);
}

// ---- Writing ------------------------------------------------------------------------------------------

// Streams the document into a QSaveFile, or into memory, through a buffer of its own, so that a
// large document is never held twice in memory on its way to a file. The first failed write ends
// the writing; commit() then keeps the old file. A test can make writes fail after a number of
// bytes (ZonelApp::sWriteFailureAfterBytes).
class DocumentWriter {
public:
    explicit DocumentWriter(QSaveFile& file) : mFile(&file), mBuffer(new unsigned char[kBufferBytes]) {}
    explicit DocumentWriter(std::string& memory) : mMemory(&memory), mBuffer(new unsigned char[kBufferBytes]) {}
    void put(const void* data, std::size_t count) {
        const auto* p = static_cast<const unsigned char*>(data);
        while (count > 0 && mReason.empty()) {
            const std::size_t n = std::min(count, kBufferBytes - mUsed);
            std::memcpy(mBuffer.get() + mUsed, p, n);
            mUsed += n;
            p += n;
            count -= n;
            if (mUsed == kBufferBytes) flush();
        }
    }
    void putByte(unsigned char value) { put(&value, 1); }
    void putInt32(std::int32_t value) { put(&value, 4); }
    // A named block: the name, a zero byte, the int32 byte count, the bytes.
    void putBlock(const char* name, const void* data, std::size_t count) {
        put(name, std::strlen(name) + 1);
        putInt32(static_cast<std::int32_t>(count));
        put(data, count);
    }

    // Bytes written so far, buffered ones included.
    std::size_t position() const { return mFlushed + mUsed; }

    // Writes what is buffered and commits a file; the reason of the first failure, or empty. The
    // file's own buffer is flushed before the commit: a write it only buffered can still fail there
    // (a full disk), and commit() would put the cut-off file in place of the old one all the same.
    std::string finish() {
        flush();
        errno = 0;
        if (mFile && mReason.empty() && !mFile->flush()) failed(errno);
        errno = 0;
        if (mFile && mReason.empty() && !mFile->commit()) failed(errno);
        if (mFile && !mReason.empty()) mFile->cancelWriting();
        return mReason;
    }
    // The system's error number of the first failure (ENOSPC for a failure a test made), or 0.
    int errorCode() const { return mErrorCode; }
    // Ends the writing without a file: the old one stays.
    void cancel() {
        if (mFile) mFile->cancelWriting();
    }

private:
    static constexpr std::size_t kBufferBytes = std::size_t(1) << 20;

    void flush() {
        if (!mReason.empty() || mUsed == 0) return;
        std::size_t n = mUsed;
        bool injected = false;
        const long long limit = ZonelApp::sWriteFailureAfterBytes;
        if (mFile && limit >= 0 && mFlushed + n > std::size_t(limit)) {
            n = std::size_t(limit) > mFlushed ? std::size_t(limit) - mFlushed : 0;
            injected = true;
        }
        errno = 0;
        if (n && mMemory)
            mMemory->append(reinterpret_cast<const char*>(mBuffer.get()), n);
        else if (n && mFile->write(reinterpret_cast<const char*>(mBuffer.get()), qint64(n)) != qint64(n))
            failed(errno);
        else if (injected)
            failed(ENOSPC);
        mFlushed += n;
        mUsed = 0;
    }

    void failed(int code) {
        mErrorCode = code;
        mReason = Util::writeErrorText(*mFile, code);
    }

    QSaveFile* mFile = nullptr;
    std::string* mMemory = nullptr;
    std::unique_ptr<unsigned char[]> mBuffer;
    std::size_t mUsed = 0;
    std::size_t mFlushed = 0;
    std::string mReason;
    int mErrorCode = 0;
};

namespace {

// A preview older than this is rendered again before it becomes a file's picture; a stroke makes
// the preview older than this at once.
constexpr float kPreviewOldSeconds = 15.0f;

// The document preview, rendered in the canvas's own context and resource set; nothing happens
// where there is no GL context (a program without a canvas).
void renderPreviewInCanvasContext(ZonelApp& app) {
    if (!RenderTarget::makeCanvasCurrent()) return;
    const int before = app.mCurrentContext;
    app.setGLContext(ZonelApp::ContextMain);
    app.updatePreview();
    // Each surface selects its own set before it draws; the set is only put back.
    app.mCurrentContext = before;
}

}  // namespace

// The whole document in the file format; texture paths relative to folder (empty: the last
// document folder). The reason of the first failure, or empty.
std::string ZonelApp::writeDocument(DocumentWriter& out, const std::string& folder) {
    Loggin& log = Loggin::instance();
    // Header.
    out.put(kMagic, sizeof kMagic);
    out.putByte(static_cast<unsigned char>(kWrittenVersion));
    out.putInt32(mData.cropX1);
    out.putInt32(mData.cropY1);

    // Cells, with the floating selection written as dropping it would stamp it: copies from the
    // last to the first, each opaque copy over the canvas cell at its place (so the first copy at
    // a place wins). The document and the undo history are left alone.
    mHasSelection = !mSelection.empty();
    const std::int64_t canvasW = std::max<std::int64_t>(0, std::int64_t(mData.cropX1) - mData.cropX0);
    const std::size_t records = std::size_t(std::max(0, mData.cropX1)) * std::size_t(std::max(0, mData.cropY1));
    std::unordered_map<std::size_t, const Zonel*> stamped;
    for (auto copy = mSelection.rbegin(); copy != mSelection.rend(); ++copy) {
        if (copy->color[3] == 0) continue;
        const std::int64_t col = copyColumn(*copy), row = copyRow(*copy);
        if (col < mData.cropX0 || col >= mData.cropX1 || row < mData.cropY0 || row >= mData.cropY1) continue;
        stamped[std::size_t((col - mData.cropX0) + (row - mData.cropY0) * canvasW)] = &*copy;
    }
    static const unsigned char kEmptyCell[kCellBytes] = {};
    for (std::size_t i = 0; i < records; ++i) {
        const std::int64_t col = mData.cropX0 + (canvasW ? std::int64_t(i) % canvasW : 0);
        const std::int64_t row = mData.cropY0 + (canvasW ? std::int64_t(i) / canvasW : 0);
        const void* record = kEmptyCell;
        if (col >= 0 && col < ZONEL_WIDTH && row >= 0 && row < ZONEL_HEIGHT)
            record = &mZonels[std::size_t(col + row * ZONEL_WIDTH)];
        if (!stamped.empty())
            if (auto it = stamped.find(i); it != stamped.end()) record = it->second;
        out.put(record, kCellBytes);
    }

    // Settings record.
    unsigned char docBytes[DocData::kSize];
    mData.toBytes(docBytes);
    out.put(docBytes, DocData::kSize);

    // Lines: every slot with a colour, over the whole store.
    const std::size_t slotCount = lineSlotCount();
    std::size_t lineCount = 0;
    for (std::size_t s = 0; s < slotCount; ++s)
        if (mLineColors[s] != 0) ++lineCount;
    out.putInt32(static_cast<std::int32_t>(lineCount));
    const std::size_t gridWidth = std::size_t(ZONEL_WIDTH);
    for (std::size_t s = 0; s < slotCount; ++s) {
        if (mLineColors[s] == 0) continue;
        const std::size_t cell = s / kLines;
        unsigned char record[17];
        const std::int32_t fields[3] = {std::int32_t(cell % gridWidth), std::int32_t(cell / gridWidth),
                                        std::int32_t(s % kLines)};
        std::memcpy(record, fields, 12);
        std::memcpy(record + 12, &mLineColors[s], 4);
        record[16] = static_cast<unsigned char>(mLineWidths[s]);
        out.put(record, sizeof record);
    }

    // Display modes.
    out.putInt32(static_cast<std::int32_t>(mDrawers.size()));
    for (std::size_t i = 0; i < mDrawers.size(); ++i) {
        ZonelDrawer* drawer = mDrawers[i];
        const std::string name = drawer->getName();
        out.putInt32(static_cast<std::int32_t>(name.size()));
        out.put(name.data(), name.size());
        out.putByte(int(i) == mCurrentDrawer ? 1 : 0);
        char* blob = nullptr;
        int length = 0;
        drawer->saveState(blob, length);
        const std::size_t at = out.position();
        if (!blob || length < 5) {
            // A blob carries at least its length and a version; a mode that made none gets an
            // empty one of version 0, which every reader takes as "nothing stored".
            log(LogLevel::Warn, "The %s drawer made no state to save\n", name.c_str());
            const unsigned char empty[5] = {5, 0, 0, 0, 0};
            out.put(empty, sizeof empty);
        } else {
            // The reader finds the blob's end by its length field.
            const std::int32_t total = length;
            std::memcpy(blob, &total, 4);
            out.put(blob, std::size_t(length));
        }
        log(LogLevel::Info, "wrote %i bytes for drawer %s at %i\n", int(out.position() - at), name.c_str(), int(at));
        if (blob) {
            log(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "drawerData", addressOf(blob), "save");
            delete[] blob;
        }
    }

    // Blocks.
    if (mData.mGlowPatternBuffer && mData.hasCustomGlow) {
        const std::size_t bytes = ImageLimits::bufferBytes(mData.mGlowPatternWidth, mData.mGlowPatternHeight);
        if (bytes) {
            log(LogLevel::Info, "Got a glow buffer (wrote to pos %i)!\n", int(out.position()));
            out.putBlock("GlowBufferRaw", mData.mGlowPatternBuffer, bytes);
        }
    }
    if (mData.mCanvasImageBuffer && mData.mCanvasImageBufferCompressed && mData.CIBufferCompressedSize > 0 &&
        (mData.canvasType == ImageColor || mData.canvasType == ImageTransparent)) {
        log(LogLevel::Info, "Got a canvas Image buffer (wrote to pos %i)!\n", int(out.position()));
        log(LogLevel::Echo, "Compressed %i bytes to %i\n", mData.mCanvasImageWidth * mData.mCanvasImageHeight * 4,
            mData.CIBufferCompressedSize);
        out.putBlock("CanvasImageCompressed", mData.mCanvasImageBufferCompressed,
                     std::size_t(mData.CIBufferCompressedSize));
    }
    // Texture paths are stored relative to the folder the document goes to.
    unsigned int textureBytes = 0;
    std::unique_ptr<unsigned char[]> textureData(
        mTexturer ? mTexturer->createSaveData(textureBytes, folder.empty() ? mZNLDirectory : folder) : nullptr);
    if (mTexturer && !textureData) {
        out.cancel();
        log(LogLevel::Warn, "Couldn't write the document: the texture library is too large\n");
        return "the textures of this document are too large to save in one file.";
    }
    log(LogLevel::Echo, "Writing %i bytes of zonture data\n", int(textureBytes));
    out.putBlock("ZontureData", textureData.get(), textureBytes);
    if (textureData)
        log(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "zontureData", addressOf(textureData.get()), "save");
    textureData.reset();
    {
        const std::string text = Util::getVersionString() + " " + Util::getOSDescription();
        std::vector<unsigned char> version;
        version.push_back(1);
        const std::int32_t combined = Util::getVersionCombined();
        putBytes(version, &combined, 4);
        putBytes(version, text.c_str(), text.size() + 1);
        out.putBlock("VersionData", version.data(), version.size());
    }
    return out.finish();
}

bool ZonelApp::documentBytes(std::string& bytes) {
    bytes.clear();
    DocumentWriter out(bytes);
    return writeDocumentOfRecord(out, std::string()).empty();
}

bool ZonelApp::save(std::string path) {
    ScopedBlock block("saveZonels File");
    Loggin& log = Loggin::instance();
    const auto started = std::chrono::steady_clock::now();
    const bool autosave = path.empty();
    if (autosave) {
        // While a dialog previews into the document, the autosave is the document as it was
        // before the dialog opened.
        if (mBlockAutosave) return writeHeldAutosave();
        path = getAutosaveName();
    }
    log(LogLevel::Info, "Writing %s\n", path.c_str());

    // code: the system's error number, or 0.
    auto fail = [&](const std::string& reason, int code) {
        if (autosave)
            autosaveNotWritten(code, reason);
        else
            Util::showAlert("There was a problem saving the file " + path + ":  " + reason);
        return false;
    };
    QSaveFile file(qPath(path));
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int code = errno;
        log(LogLevel::Warn, "Couldn't open save file %s\n", path.c_str());
        return fail(file.errorString().toStdString(), code);
    }
    DocumentWriter out(file);
    // Texture paths are stored relative to the folder the document goes to. A colour the colour
    // dialog only previews is written as it was before.
    const std::string folder = autosave ? std::string() : Util::getDirectoryForFile(path);
    const std::string reason = writeDocumentOfRecord(out, folder);

    if (!reason.empty()) {
        log(LogLevel::Warn, "Couldn't write save file %s: %s\n", path.c_str(), reason.c_str());
        return fail(reason, out.errorCode());
    }

    if (autosave) {
        mNeedsAutosave = false;
        // Working again: a later failure is told again.
        mToldAutosaveFailed = false;
        forgetOtherAutosaves(true);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        std::printf("autosaving took %f ms!\n", ms);
        std::fflush(stdout);
        return true;
    }
    setFilename(path);
    if (!folder.empty()) {
        log(LogLevel::Echo, "New ZNL Directory:  %s\n", folder.c_str());
        setZNLDirectory(folder);
    }
    // The file's picture for file managers. The preview is rendered here, never while painting,
    // and only when there is none, the document changed since it was rendered, or a stroke made
    // it old. It shows the file as written: a colour the colour dialog only previews is drawn as
    // it was before.
    if (!mPreview || mNeedsSave || mPreviewAge > kPreviewOldSeconds) {
        const PreviewAside aside(*this);
        renderPreviewInCanvasContext(*this);
    }
    if (mPreview) Util::setIconForFile(mPreview, mPreviewWidth, mPreviewHeight, path);
    postRedraw(true);
    mNeedsSave = false;
    keepStoredSettings();
    log(LogLevel::Echo, "NO LONGER NEEDS SAVE\n");
    Prefs::instance().addRecentFile(path);
    return true;
}

// ---- Reading ------------------------------------------------------------------------------------------

bool ZonelApp::read(std::string path, bool isSample) {
    const bool autosave = path.empty();
    return readFile(autosave ? getAutosaveName() : path, path, isSample);
}

bool ZonelApp::readFile(const std::string& path, const std::string& documentPath, bool isSample) {
    Loggin& log = Loggin::instance();
    const bool autosave = documentPath.empty();
    log(LogLevel::Echo, "reading %s\n", path.c_str());
    // Only a regular file is read: a pipe or a device named here would block the program.
    QFile file;
    std::string why;
    if (!Util::openRegularFile(file, path, &why)) {
        log(LogLevel::Warn, "Not reading %s: %s\n", path.c_str(), why.c_str());
        // A missing file is only logged (the callers tell); anything else there is named.
        if (!autosave && why != Util::kFileMissing) Util::showAlert(Util::cannotOpenText(path, why));
        return false;
    }
    // The whole file, in a buffer of exactly its size.
    const std::size_t size = std::size_t(std::max<qint64>(0, file.size()));
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[size ? size : 1]);
    std::size_t got = 0;
    qint64 n = 0;
    while (got < size && (n = file.read(reinterpret_cast<char*>(bytes.get()) + got, qint64(size - got))) > 0)
        got += std::size_t(n);
    const std::string error = n < 0 ? file.errorString().toStdString() : std::string();
    file.close();
    if (!error.empty()) {
        log(LogLevel::Warn, "Couldn't read %s: %s\n", path.c_str(), error.c_str());
        if (!autosave) Util::showAlert(invalidFileText(path));
        return false;
    }
    return readDocument(bytes.get(), got, documentPath, isSample, path);
}

namespace {

// Parses the file into a staged document. Returns false for a file that is not a sound document;
// declined is set when the user chose not to open a too-new file.
bool stageDocument(unsigned char* data, std::size_t size, StagedDocument& doc, bool& declined, Damage& damage) {
    Loggin& log = Loggin::instance();
    ZonelApp& app = ZonelApp::instance();
    const int gridW = ZonelApp::ZONEL_WIDTH;
    const int gridH = ZonelApp::ZONEL_HEIGHT;
    BlobReader in(data, size);
    std::printf("This file is %i bytes\n", int(size));

    // Header.
    if (size >= sizeof kMagic && std::memcmp(data, kMagic, sizeof kMagic) == 0) {
        in.skip(sizeof kMagic);
        doc.version = static_cast<unsigned char>(Util::readByte(in));
        if (in.ok() && doc.version >= kFirstUnknownVersion) {
            log(LogLevel::Echo, "This Zonels version is too new.  Need an update to read it\n");
            if (!Util::showAlert(
                    "This file was created by a newer version of Zonels, and this version may not know how "
                    "to read it.  Would you like to try to open it anyway?  Weird stuff might happen.",
                    true, false)) {
                declined = true;
                return false;
            }
            doc.untitled = true;
        }
    } else {
        std::printf("THIS IS AN OLD ZONELS FILE!  Using legacy mode!\n");
        doc.legacy = true;
        doc.version = 0;
    }
    doc.width = takeInt32(in);
    doc.height = takeInt32(in);
    if (in.failed()) {
        damage.why = "the file ends inside its header";
        return false;
    }
    // A canvas of no cells in either direction is no document: what follows would be read as
    // blocks of garbage.
    if (doc.width > kMaxHeaderSide || doc.height > kMaxHeaderSide || doc.width < 1 || doc.height < 1) {
        damage.why = Util::stringWithFormat("a canvas of %i x %i", doc.width, doc.height);
        return false;
    }

    // Cells: as many whole records as are there, up to the header's count.
    const std::size_t expected = std::size_t(doc.width) * std::size_t(doc.height);
    doc.cellsOffset = in.position();
    doc.cellsRead = std::min(expected, in.remaining() / kCellBytes);
    in.skip(doc.cellsRead * kCellBytes);
    if (doc.cellsRead < expected) in.skip(in.remaining() % kCellBytes);  // a partial record is no record
    if (doc.cellsRead < expected)
        doc.incomplete = Util::stringWithFormat("it ends after %zu of its %zu cells", doc.cellsRead, expected);
    std::printf("%i bytes left now (of %i).  Red %i of %i zonels\n", int(in.remaining()), int(size), int(doc.cellsRead),
                int(expected));
    if (doc.legacy && !in.atEnd()) doc.version = static_cast<unsigned char>(Util::readByte(in));
    log(LogLevel::Echo, "This is a version %i file\n", doc.version);
    if (doc.legacy && doc.version >= kFirstUnknownVersion) {
        damage.why = Util::stringWithFormat("an old file claiming version %i", doc.version);
        return false;
    }

    if (doc.version <= 2 && doc.cellsRead > kOldGridCells) {
        damage.why = "more cells than an old file can hold";
        return false;
    }

    // Settings record.
    if (doc.version >= 1) {
        if (!in.readBytes(doc.docData, DocData::kSize)) {
            damage.why = "the file ends inside the document settings";
            return false;
        }
        doc.hasDocData = true;
        const std::int32_t x0 = int32At(doc.docData, 0), x1 = int32At(doc.docData, 4);
        const std::int32_t y0 = int32At(doc.docData, 8), y1 = int32At(doc.docData, 12);
        log(LogLevel::Echo, "read doc data (%i): size:  %i x %i\n", int(doc.cellsRead), x1, y1);
        if (x0 < 0 || y0 < 0 || x1 < x0 || y1 < y0 || x0 >= gridW || y0 >= gridH) {
            damage.why = Util::stringWithFormat("a canvas from (%i, %i) to (%i, %i)", x0, y0, x1, y1);
            return false;
        }
        if (doc.cellsRead > 0 && (x1 == x0 || y1 == y0)) {
            damage.why = "cells on an empty canvas";
            return false;
        }
    }

    // Lines.
    if (doc.version >= 2) {
        const std::int32_t count = takeInt32(in);
        if (in.failed() || count < 0) {
            damage.why = "no line count";
            return false;
        }
        const std::size_t recordBytes = doc.version >= 9 ? 17 : doc.version >= 5 ? 13 : 9;
        if (std::size_t(count) > in.remaining() / recordBytes) {
            damage.why = Util::stringWithFormat("%i line records in %zu bytes", count, in.remaining());
            return false;
        }
        // Records that do not fit the line store are skipped when the lines are placed.
        doc.linesOffset = in.position();
        doc.lineCount = std::size_t(count);
        in.skip(doc.lineCount * recordBytes);
    }

    // Display modes.
    if (doc.version >= 4) {
        const std::int32_t count = takeInt32(in);
        if (in.failed() || count < 0) {
            damage.why = "no display-mode count";
            return false;
        }
        log(LogLevel::Info, "This file was saved with %i sets of drawer data\n", count);
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t nameLength = takeInt32(in);
            if (in.failed() || nameLength < 0 || nameLength > kMaxModeNameLength ||
                std::size_t(nameLength) > in.remaining()) {
                damage.why = Util::stringWithFormat("a display-mode name of %i bytes", nameLength);
                return false;
            }
            ModeRecord record;
            const unsigned char* name = in.take(std::size_t(nameLength));
            record.name.assign(reinterpret_cast<const char*>(name), std::size_t(nameLength));
            record.current = Util::readByte(in) != 0;
            std::int32_t length = -1;
            if (in.remaining() >= 4) std::memcpy(&length, data + in.position(), 4);
            log(LogLevel::Echo, "this one is called %s, its size is %i.  Current? %s\n", record.name.c_str(), length,
                record.current ? "yes" : "no");
            if (in.failed() || length < 0 || std::size_t(length) > in.remaining()) {
                log(LogLevel::Warn, "Found a problem with the file.  %i bytes requested, but %i are left\n", length,
                    int(in.remaining()));
                damage.why = "a display-mode record runs past the end of the file";
                return false;
            }
            record.offset = in.position();
            record.length = std::size_t(length);
            in.skip(record.length);
            for (std::size_t m = 0; m < app.mDrawers.size(); ++m) {
                if (app.mDrawers[m]->getName() == record.name) {
                    record.mode = int(m);
                    break;
                }
            }
            if (record.current) {
                std::printf("this is the current renderer\n");
                doc.sawCurrent = true;
                doc.currentName = record.name;
                if (record.mode >= 0) doc.currentMode = record.mode;
            }
            doc.modes.push_back(std::move(record));
        }
        if (doc.sawCurrent) {
            const bool known = std::any_of(app.mDrawers.begin(), app.mDrawers.end(),
                                           [&](ZonelDrawer* d) { return d->getName() == doc.currentName; });
            if (!known) {
                doc.missingCurrentMode = true;
                doc.currentMode = 0;
                doc.untitled = true;
            }
        }
    }

    // Blocks, until no further name can be read.
    if (doc.version >= 5) {
        while (!in.atEnd()) {
            const std::string name = Util::readString(in);
            if (in.failed()) {
                doc.incomplete = "it ends inside the name of a data block";
                break;
            }
            const std::int32_t count = in.remaining() >= 4 ? takeInt32(in) : -1;
            log(LogLevel::Echo, "Handling block %s from savefile [%i bytes].  %i bytes left\n", name.c_str(), count,
                int(in.remaining()));
            if (count < 0 || std::size_t(count) > in.remaining()) {
                log(LogLevel::Warn,
                    "Got an invalid data block size in the file.  %i bytes requested, %i bytes left.  Stopping "
                    "reading\n",
                    count, int(in.remaining()));
                doc.incomplete = Util::stringWithFormat("its data block \"%s\" runs past the end of the file",
                                                        name.c_str());
                break;
            }
            unsigned char* block = data + in.position();
            in.skip(std::size_t(count));

            if (name == "GlowBufferRaw") {
                std::int32_t w = int32At(doc.docData, 56), h = int32At(doc.docData, 60);
                log(LogLevel::Echo, "Handling glow buffer size %i x %i\n", w, h);
                bool fits = w > 0 && h > 0 && std::int64_t(w) * h == count / 4;
                if (!fits) {
                    log(LogLevel::Echo,
                        "Glow size doesn't match.  Might be the ZNLV6 Windows bug.  This file is version %i\n",
                        doc.version);
                    unsigned char copy[DocData::kSize];
                    std::memcpy(copy, doc.docData, DocData::kSize);
                    for (int n = 0; n < 100; ++n) log(LogLevel::Info, "Dater %i:  %i\n", n, copy[n]);
                    for (int n = 100; n >= 31; --n) copy[n] = copy[n - 4];
                    w = int32At(copy, 56);
                    h = int32At(copy, 60);
                    log(LogLevel::Echo, "new size:  %i x %i\n", w, h);
                    // A hostile width and height overflow even 64 bits once counted in bytes.
                    std::int64_t bytes = 0;
                    if (w > 0 && h > 0 && !__builtin_mul_overflow(std::int64_t(w) * h, 4, &bytes) &&
                        bytes == count) {
                        log(LogLevel::Echo, "Fixed it!\n");
                        std::memcpy(doc.docData + 56, copy + 56, 8);
                        doc.docData[88] = copy[88];
                        doc.docData[89] = copy[89];
                        doc.docData[65] = copy[65];
                        doc.docData[66] = copy[66];
                        fits = true;
                    }
                }
                if (fits) {
                    doc.hasGlow = true;
                    doc.glow = block;
                    doc.glowBytes = std::size_t(count);
                } else {
                    // Its pixels would be read with sizes they do not have.
                    log(LogLevel::Warn, "The glow pattern does not match its size; using the default glow\n");
                    doc.hasGlow = false;
                    doc.glow = nullptr;
                    doc.glowBytes = 0;
                }
            } else if (name == "CanvasImageCompressed") {
                log(LogLevel::Echo, "Handling canvas image buffer (%i bytes)\n", count);
                doc.canvasImage = block;
                doc.canvasImageBytes = std::size_t(count);
            } else if (name == "ZontureData") {
                log(LogLevel::Echo, "Handling Zonture data\n");
                doc.hasTextures = true;
                doc.textures = Texturer::readData(block, unsigned(count));
            } else if (name == "VersionData") {
                doc.sawVersionBlock = true;
                if (count < 6) {
                    log(LogLevel::Warn, "Ignoring a version block of %i bytes\n", count);
                    continue;
                }
                const std::int32_t stored = int32At(block, 1);
                doc.versionText.assign(reinterpret_cast<const char*>(block + 5),
                                       strnlen(reinterpret_cast<const char*>(block + 5), std::size_t(count) - 6));
                doc.hasVersionData = true;
                log(LogLevel::Echo, "File saved by \"%s\" (version %i); this is version %i\n", doc.versionText.c_str(),
                    stored, Util::getVersionCombined());
                if (unsigned(Util::getVersionCombined()) < unsigned(stored)) {
                    doc.newerVersionData = true;
                    doc.untitled = true;
                }
            } else {
                log(LogLevel::Warn, "Not sure how to handle block %s\n", name.c_str());
            }
        }
    }

    // The version block is the last one this format writes: a file without it was cut short
    // between two blocks.
    if (doc.incomplete.empty() && doc.version == kWrittenVersion && !doc.sawVersionBlock)
        doc.incomplete = "it ends before its last data block";

    // Documents of a Windows build up to version 7 stored the settings record shifted.
    if (doc.hasDocData && doc.version <= 7 && Util::CIFind(doc.versionText, "windows") != std::string::npos)
        ZonelApp::shiftDocData(doc.docData);
    log(LogLevel::Echo, "Read %i bytes out of %i\n", int(in.position()), int(size));
    log(LogLevel::Echo, "Read %i zonels out of %i\n", int(doc.cellsRead), int(expected));
    return true;
}

}  // namespace

bool ZonelApp::readDocument(unsigned char* data, std::size_t size, std::string path, bool isSample,
                            const std::string& source) {
    Loggin& log = Loggin::instance();
    const bool autosave = path.empty();
    // The file the bytes came from, as messages name it.
    const std::string shown = !source.empty() ? source : autosave ? getAutosaveName() : path;
    const bool writable = !autosave && QFileInfo(qPath(path)).isWritable();
    StagedDocument doc;
    doc.untitled = (!autosave && !writable) || isSample;

    bool declined = false;
    Damage damage;
    if (!stageDocument(data, size, doc, declined, damage)) {
        if (declined) return false;
        log(LogLevel::Echo, "This is an invalid zonel file!\n");
        log(LogLevel::Warn, "Not reading %s: %s\n", shown.c_str(),
            damage.why.c_str());
        // The autosave offer tells the user itself.
        if (!autosave) Util::showAlert(invalidFileText(path));
        return false;
    }

    // A file cut short is opened as far as it goes, untitled and unsaved: a plain Save asks for
    // a name instead of putting what was read in place of the damaged file.
    if (!doc.incomplete.empty()) {
        log(LogLevel::Warn, "%s is incomplete: %s\n", shown.c_str(),
            doc.incomplete.c_str());
        doc.untitled = true;
    }

    // Its pictures (the canvas image, the glow pattern and the textures) are decoded and their
    // texture levels made on a worker while the window goes on; the document stays as it is until
    // they are ready. Once the process is ending the rest is left (the document is not opened).
    PreparedPicture canvasImage, glowPattern;
    if (doc.canvasImage || doc.hasGlow || doc.textures.holdsPictures()) {
        const Errand errand(nullptr, "while " + shown + " was read", "it is not opened");
        const bool wanted = errand.run([&] {
            doc.textures.decode();
            if (doc.canvasImage && !BusyWork::stopping())
                canvasImage =
                    PreparedPictures::canvasImageFromCopy(doc.canvasImage, doc.canvasImageBytes, doc.version == 6);
            if (doc.hasGlow && !BusyWork::stopping())
                glowPattern =
                    PreparedPictures::storedGlowPattern(doc.glow, doc.glowBytes, int32At(doc.docData, 56),
                                                       int32At(doc.docData, 60));
        });
        if (!wanted) return false;
    }

    // The file is sound: it replaces the document (the snapshot for undo is taken once it is in).
    clearDocument(false);
    if (!autosave) setFilename(path);

    // The default glow pattern newFile built; the record read below carries the sizes of the
    // pattern the file stored, which apply only when the file has that pattern too.
    const std::int32_t defaultGlowWidth = mData.mGlowPatternWidth, defaultGlowHeight = mData.mGlowPatternHeight;
    if (doc.hasDocData) {
        releaseCanvasImage("read");
        mData.fromBytes(doc.docData);
        // The glow pass copies cells across the wrap edges by the radius: a crafted one must not
        // turn into millions of copies.
        mData.glowRadius = DocData::heldGlowRadius(mData.glowRadius, "the document");
    }

    // Lines (newFile cleared the store). Records that lie off the grid, have a negative edge
    // or fall outside the store are skipped; a version 9 edge above 30 reads as 0.
    {
        const std::size_t store = lineSlotCount();
        const std::int64_t gridW = ZONEL_WIDTH;
        const unsigned char* record = data + doc.linesOffset;
        const std::size_t recordBytes = doc.version >= 9 ? 17 : doc.version >= 5 ? 13 : 9;
        for (std::size_t i = 0; i < doc.lineCount; ++i, record += recordBytes) {
            std::int64_t slot = -1;
            if (doc.version >= 9) {
                const std::int32_t x = int32At(record, 0), y = int32At(record, 4);
                std::int32_t k = int32At(record, 8);
                if (k > kLines) k = 0;
                if (x >= 0 && x < gridW && y >= 0 && k >= 0) slot = (x + std::int64_t(y) * gridW) * kLines + k;
            } else if (doc.version >= 5) {
                const std::int32_t c = int32At(record, 0), k = int32At(record, 4);
                if (c >= 0 && k >= 0 && c % kV5GridWidth < gridW)
                    slot = (c % kV5GridWidth + std::int64_t(c / kV5GridWidth) * gridW) * kLines + k;
            } else {
                const std::int32_t m = int32At(record, 0);
                if (m >= 0) slot = std::int64_t(m / 6) * kLines + m % 6;
            }
            if (slot < 0 || std::uint64_t(slot) >= store) continue;
            std::memcpy(&mLineColors[std::size_t(slot)], record + recordBytes - 5, 4);
            mLineWidths[std::size_t(slot)] = static_cast<signed char>(record[recordBytes - 1]);
        }
    }

    // Cells.
    const unsigned char* records = data + doc.cellsOffset;
    const std::int64_t canvasW = std::int64_t(mData.cropX1) - mData.cropX0;
    for (std::size_t i = 0; i < doc.cellsRead; ++i) {
        std::int64_t col, row;
        if (doc.version <= 2) {
            col = std::int64_t(i % kOldGridWidth);
            row = std::int64_t(i / kOldGridWidth);
        } else {
            col = mData.cropX0 + std::int64_t(i) % canvasW;
            row = mData.cropY0 + std::int64_t(i) / canvasW;
        }
        if (col < 0 || col >= ZONEL_WIDTH || row < 0 || row >= ZONEL_HEIGHT) {
            log(LogLevel::Echo, "Invalid Zonel location:  %i, %i\n", int(col), int(row));
            continue;
        }
        std::memcpy(static_cast<void*>(&mZonels[std::size_t(col + row * ZONEL_WIDTH)]), records + i * kCellBytes,
                    kCellBytes);
    }
    // The records fill only the cells' stored parts; their places stay as newFile left them.
    releaseScratchLists();
    mData.cropX1 = std::min(mData.cropX1, ZONEL_WIDTH);
    mData.cropY1 = std::min(mData.cropY1, ZONEL_HEIGHT);

    // Display modes: each blob reaches its mode at its exact length.
    for (const ModeRecord& record : doc.modes) {
        if (record.mode < 0) continue;
        std::vector<char> blob(data + record.offset, data + record.offset + record.length);
        int position = 0;
        mDrawers[std::size_t(record.mode)]->loadData(blob.data(), position, int(record.length));
    }
    if (doc.version >= 4) {
        mHasLines = true;
        if (doc.missingCurrentMode)
            Util::showAlert(Util::stringWithFormat(
                "The file %s was saved with data for the \"%s\" display mode, which is not available in this version "
                "of Zonels.  If you save this file, this data will be deleted!",
                shown.c_str(), doc.currentName.c_str()));
    }

    if (!autosave && !isSample && writable) {
        const std::string folder = Util::getDirectoryForFile(path);
        if (!folder.empty()) setZNLDirectory(folder);
    }

    // Blocks.
    if (doc.hasGlow) {
        if (glowPattern.pixels)
            GlowPattern::adopt(mData, std::move(glowPattern.pixels));
        else
            GlowPattern::install(mData, doc.glow, doc.glowBytes);
        PreparedPictures::keepLevels(mData, PreparedPictures::Picture::Glow, std::move(glowPattern.levels));
        for (GLContextResources& set : mContexts) set.glowTextureDirty = true;
    } else {
        // newFile built the default pattern a moment ago.
        mData.hasCustomGlow = false;
        mData.mGlowPatternWidth = defaultGlowWidth;
        mData.mGlowPatternHeight = defaultGlowHeight;
    }
    if (canvasImage.pixels) {
        mData.mCanvasImageBuffer = canvasImage.pixels.release();
        mData.mCanvasImageBufferCompressed = canvasImage.copy.release();
        mData.CIBufferCompressedSize = std::int32_t(canvasImage.copySize);
        mData.mCanvasImageWidth = canvasImage.width;
        mData.mCanvasImageHeight = canvasImage.height;
        PreparedPictures::keepLevels(mData, PreparedPictures::Picture::Canvas, std::move(canvasImage.levels));
        for (GLContextResources& set : mContexts) set.canvasTextureDirty = true;
    }
    if (doc.hasTextures && mTexturer) {
        doc.textures.decode();  // unless decoded above
        mTexturer->takeLibrary(std::move(doc.textures), false);
    }
    if (!doc.incomplete.empty())
        Util::showAlert("Part of the file " + shown + " could not be read:  " +
                        doc.incomplete +
                        ".  What could be read is open as an untitled document; save it under a new name to "
                        "keep the damaged file as it is.");
    if (doc.newerVersionData)
        Util::showAlert(
            "This file was created with a newer version of Zonels than you have.  We can open it, but if "
            "you re-save it, some data might be lost.");

    // Zoom and pan.
    if (!std::isfinite(mData.panX) || !std::isfinite(mData.panY)) {
        mData.panX = -25.0f;
        mData.panY = 14.0f;
    }
    if (!(mData.zoom > 0.0f) || !std::isfinite(mData.zoom)) {
        log(LogLevel::Echo, "No pan/zoom info\n");
        log(LogLevel::Echo, "Pan (%.2f, %.2f), zoom %.2f, Halftone:  %i.  Zonture:  %i\n", mData.panX, mData.panY,
            mData.zoom, int(mData.halftone), int(mData.Zonturing));
        mData.zoom = mZoomLevels[std::size_t(mZoomIndex)];
    } else {
        int best = mZoomIndex;
        for (std::size_t i = 0; i < mZoomLevels.size(); ++i)
            if (std::fabs(mZoomLevels[i] - mData.zoom) < std::fabs(mZoomLevels[std::size_t(best)] - mData.zoom))
                best = int(i);
        mZoomIndex = best;
    }
    log(LogLevel::Echo, "Pan:  %.2f, %.2f.  zoom:  %.2f\n", mData.panX, mData.panY, mData.zoom);

    copyToPrevoiusState();
    mNeedsSave = mNeedsAutosave = autosave || !doc.incomplete.empty();
    log(LogLevel::Info, "Setting current drawer to %i after loading file\n", doc.currentMode);
    setCurrentDrawer(doc.currentMode);
    if (!mHeadless) Util::fileWasLoaded();
    keepStoredSettings();
    if (doc.untitled && !mFilename.empty()) setFilename("");
    // A whole file that only cannot be written keeps its name for the user.
    if (!autosave && !isSample && !writable && doc.incomplete.empty()) mReadOnlyFile = path;
    mGlowDownsample = std::min(mGlowDownsample, 4);
    if (!autosave && !isSample) Prefs::instance().addRecentFile(mFilename);
    return true;
}
