#pragma once
// Texturer: the document's texture library. Cells carry an 8-bit index into it, so it holds at
// most 255 textures; slot 0 always exists (an empty placeholder when nothing was loaded).
//
// Per texture it keeps the decoded image together with the image file's bytes (a document
// carries its textures), the placement on the cells, how the texture is sampled, wrapped and
// blended, an optional crop and an opacity. From these it derives the texture matrices the
// display modes map cells with, and the cropped RGBA buffer each GL resource set uploads.
// Its serialised form is the "ZontureData" block of the document file (createSaveData, and
// fromData or readData and takeLibrary). Pictures are decoded off the GUI thread where the
// user waits for them (BusyWork), each texture's mip levels made with its cropped buffer.

#include "foundation/ImageData.h"
#include "foundation/QMath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Util {
struct MipLevels;
}

// Names shown on the texture page, indexed by the mode value.
extern const char* const gMappingModeNames[4];
extern const char* const gSampleModeNames[2];
extern const char* const gWrapModeNames[4];
extern const char* const gBlendModeNames[4];

class Texturer {
public:
    // How a texture is mapped onto the cells. 0x80 + k selects the current display mode's extra
    // mapping mode k (k from 1; see ZonelDrawer::getExtraMappingModes).
    enum TileMode : std::uint8_t { Local = 0, Global = 1, OnTop = 2, OnTopHideZonel = 3 };
    enum SampleMode : std::uint8_t { Linear = 0, NearestNeighbor = 1 };
    enum WrapMode : std::uint8_t { Tile = 0, MirroredTile = 1, StretchBorder = 2, NoRepeat = 3 };
    enum BlendMode : std::uint8_t { Multiply = 0, Overlay = 1, Decal = 2, Subtract = 3 };

    static constexpr int kMaxTextures = 255;
    // The "ZontureData" version this program writes.
    static constexpr int kSaveVersion = 10;
    // Crop sizes and offsets beyond this many pixels are not a crop anyone made: the whole image
    // is used instead.
    static constexpr int kMaxCropExtent = 16384;
    // Side of the opaque white picture of a texture without pixels.
    static constexpr int kPlaceholderSide = 16;

    // One texture. Copying passes the buffers along without duplicating them (used when entries
    // move inside the library); whoever keeps using both copies gives one its own buffers.
    struct Zonture {
        ImageData data;         // path, mod time, pixels, the file's bytes, aspect
        float rotation = 0.0f;  // degrees
        float scale = 1.0f;     // size of one repeat; <= 0.0001 counts as 1
        float panX = 0.5f;
        float panY = -0.5f;
        QMath::Matrix texMatrix;  // cell coordinates to texture coordinates
        QMath::Matrix texMatrixInverse;
        std::uint8_t tileMode = Global;
        std::uint8_t sampleMode = Linear;
        std::uint8_t wrapMode = Tile;
        std::uint8_t blendMode = Multiply;
        bool flipH = false;
        bool flipV = false;
        bool noGlow = false;   // cells using the texture cast no glow
        float opacity = 1.0f;  // 0..1, baked into croppedBuffer
        int cropX = 0;         // crop rectangle in image pixels; cropW 0 = whole image
        int cropW = 0;
        int cropY = 0;
        int cropH = 0;
        bool cropped = false;                   // croppedBuffer differs from the whole image
        std::uint8_t* croppedBuffer = nullptr;  // bufferW x bufferH RGBA, opacity applied
        int bufferW = 0;                        // the crop's size, or the placeholder's
        int bufferH = 0;
        std::string relativePath;  // image path relative to the last document folder
        // The modification time of the file's last version a reload refused (it did not decode):
        // live update tells of each version once and does not read it again.
        std::int64_t refusedModTime = 0;
        // The mip levels of croppedBuffer, made with it when its picture was read (off the GUI
        // thread) or at its first upload; dropped whenever the buffer changes. A texture sampled
        // nearest has none: it is drawn from croppedBuffer alone (its upload drops any).
        std::shared_ptr<const Util::MipLevels> levels;
        // Names the slot for as long as it lives, wherever removals move it: a picture read for
        // it while the window goes on finds it again by this (copies share it; a split gives each
        // tile its own).
        std::uint64_t serial = newSerial();

        static std::uint64_t newSerial();

        // Rebuilds croppedBuffer from the image, the crop and the opacity, then marks the GL
        // texture sets for regeneration. Crop values nobody could have made (non-finite
        // opacity, sizes outside 1..16384, offsets beyond +-16384) fall back to the whole image;
        // opacity is clamped into 0..1. Without pixels, or when the crop's buffer is refused,
        // the buffer is the opaque white placeholder; the crop itself then stays exactly as it
        // was, so that a save writes it back and a readable picture shows it again.
        void updateCroppedBuffer();
        // updateCroppedBuffer without marking the GL sets: touches nothing beyond this texture,
        // so it may run on a worker.
        void makeCroppedBuffer();
        // The levels of croppedBuffer: those kept, else made here on the calling thread (with a
        // log line) and kept. Null when memory is short.
        std::shared_ptr<const Util::MipLevels> mipLevels();
        // Frees the image, the file bytes, the cropped buffer and its levels.
        void destroy();
    };

    // A library holding the placeholder texture.
    Texturer();
    // Destroys every texture.
    ~Texturer();
    Texturer(const Texturer&) = delete;
    Texturer& operator=(const Texturer&) = delete;

    // Appends a default texture with the image (while fewer than 255 exist) and makes it current.
    // False when nothing was added: the library is full, or the file was refused or dropped as
    // replaceImage refuses or drops it.
    bool addImage(std::string path);
    // Loads an image into slot i (appending a slot when i is outside the library and fewer than
    // 255 exist). An empty path gives the placeholder. Placement, modes and crop stay. A file
    // that is no complete picture (loadPicture) is refused: the user is told, naming it, and
    // the library stays as it was; false then, and when a full library has no slot i.
    // The picture is read, and the slot's cropped buffer and levels made, on a worker while the
    // window goes on (BusyWork); the library stays as it was until then. The picture is then
    // put into the slot wherever it moved meanwhile; it is dropped (false, with a log line)
    // when another document was begun or the slot was removed. The slot it went into in `putAt`.
    bool replaceImage(int i, std::string path, int* putAt = nullptr);
    // The file as a texture's picture (Util::loadWholePicture): its bytes, read once, kept for
    // the document and decoded from those very bytes. Not loaded, and holding nothing, when the
    // file is no whole picture.
    static ImageData loadPicture(const std::string& path);
    // What the user is told when a file is refused as a texture's picture, and when a texture's
    // file changed on disk into something that is no picture.
    static std::string notAPictureText(const std::string& path);
    static std::string reloadRefusedText(const std::string& path);
    // Removes texture i (slot 0 becomes the placeholder instead) and renumbers the cells of the
    // grid and of the floating selection.
    void removeTexture(int i);
    // Re-reads texture i's file when it is newer than the loaded one (or, with force, when it
    // exists at all). A file that does not decode (caught mid-write, or not an image) leaves the
    // texture as it was and the user is told, naming it. True when the texture was replaced.
    // Read on a worker as replaceImage reads.
    bool reloadZonture(int i, bool force);
    // The live update: every texture whose file is newer is read again (on a worker, all in one
    // wait, as replaceImage reads); when any changed the panels refresh and the document counts
    // as changed. A newer file that does not decode is told of once per version of it (once for
    // all the textures split from it), after the tick that found it: the tick never waits in a
    // dialog. While that box is up, later versions of the same file are not told again; a
    // version found after the user's answer is.
    void reloadImages();
    // Core tick: with live update, checks the files once a second. The reading (reloadImages of
    // the application's library, ZonelApp::mTexturer) waits in an event loop, so it is not done
    // inside the tick but once the tick is over, and not asked for again until it is done.
    // Without an application it is done at once.
    void update(float dt);
    // Recomputes every texture's matrices.
    void calcXforms();
    // calcXforms, then every GL set is marked to regenerate its textures.
    void updateCompositeTexture();

    // Texture i's matrix (texture 0's for an invalid i); its inverse (identity for an invalid i).
    QMath::Matrix* getTextureMatrix(int i);
    QMath::Matrix getTextureMatrixInverse(int i);
    // The mode bytes; 0 for an invalid i or a texture without pixels.
    std::uint8_t getTileMode(int i);
    std::uint8_t getBlendMode(int i);
    // Subtract needs OpenGL 1.3; modes above Subtract do not exist.
    bool canUseBlendMode(BlendMode mode);

    // GL state (a context must be current): filtering and wrapping of the bound 2D texture for
    // texture i; binding texture i of the current resource set with its blending and texture
    // environment; and the neutral state again.
    void setParametersForZonture(int i);
    void setupStateForTexture(int i);
    void resetTextureState();

    // Applies the XML defaults file beside texture i's image ("name.xml" for "name.png").
    void loadDefaultsForTexture(int i);
    // Splits the current texture into cols x rows cropped tiles: the texture itself becomes
    // tile (0, 0), the others are appended. Refused with an alert (false, nothing changed)
    // below one column or row, for tiles smaller than a pixel, or when the library would grow
    // past 255 textures.
    bool splitSelectionIntoTiles(int cols, int rows, bool nearest);
    // Destroys every texture and empties the library; current = 0.
    void clearAll();

    // The "ZontureData" block: a new[] buffer the caller frees, its length in length. Relative
    // paths are taken against documentFolder (the folder the document is being saved to), by
    // default the last document folder. Null when the library is too large for one block.
    unsigned char* createSaveData(unsigned int& length);
    unsigned char* createSaveData(unsigned int& length, const std::string& documentFolder);
    // A "ZontureData" block's textures, read in two steps that touch nothing of the program
    // (either may run on a worker): readData takes the records and copies of the pictures' file
    // bytes; decode() decodes the pictures and makes the cropped buffers and their levels.
    struct StoredLibrary {
        std::vector<Zonture> textures;  // at least texture 0
        bool hasLiveUpdate = false;     // the block stores the live update's switch
        bool liveUpdate = false;
        bool complete = false;  // the block did not run out
        bool decoded = false;
        StoredLibrary() = default;
        StoredLibrary(StoredLibrary&& other) noexcept;
        StoredLibrary& operator=(StoredLibrary&& other) noexcept;
        ~StoredLibrary();  // destroys the textures not taken
        // Some texture has a picture to decode.
        bool holdsPictures() const;
        // Once; later calls do nothing. Stops, the pictures left undecoded, once the process is
        // ending (BusyWork::stopping).
        void decode();
    };
    static StoredLibrary readData(const unsigned char* bytes, unsigned int size);
    // Replaces the library with a block's decoded textures; the live update's switch becomes the
    // block's, or liveUpdateOtherwise when the block has none. Returns stored.complete.
    bool takeLibrary(StoredLibrary stored, bool liveUpdateOtherwise);
    // Replaces the library with a block's textures. False when the block ran out; the textures
    // completed before that stay. The library always ends with at least texture 0. The live
    // update's switch stays as it was when the block has none.
    bool fromData(unsigned char* bytes, unsigned int size);
    // A compact record of what the document stores of the library, appended to out: the slot
    // count, the live update's switch and per slot its placement, modes, flips, crop and
    // opacity, and the image's path, size, modification time and byte count in place of its
    // pixels. Equal records: nothing a save writes differs. The current slot is not part of it
    // (choosing one is no edit).
    void appendSettingsRecord(std::vector<unsigned char>& out) const;

    static std::string nameForDefaultMappingMode(int mode);
    static std::string nameForSamplingMode(int mode);
    static std::string nameForWrapMode(int mode);
    static std::string nameForBlendMode(int mode);

    int current = 0;           // the texture the texture page shows and edits
    bool liveUpdate = false;   // re-read changed image files every second
    float reloadTimer = 1.0f;  // seconds to the next live-update check
    std::vector<Zonture> textures;

private:
    enum class Reload { Unchanged, Replaced, Refused };
    // Re-reads the files of the slots (all in one wait on a worker) as reloadZonture does,
    // without telling the user; per slot what became of it, its file's path in paths.
    std::vector<Reload> reloadSlots(const std::vector<int>& which, bool force, std::vector<std::string>& paths);
    // Puts a picture read for a slot into slot i (appended when i is outside the library): the
    // old image is destroyed, the rest of the slot stays. `read` holds the picture, and the
    // cropped buffer and levels made for the slot's crop and opacity of `settings`: they are
    // taken when the slot still has those, else the buffer is made again here.
    void installImage(int i, Zonture read, const Zonture& settings, const std::string& path);
    // The index of the slot of that serial; -1 when it is gone.
    int slotOf(std::uint64_t serial) const;
};
