#pragma once
// Texturer: the document's texture library. Cells carry an 8-bit index into it, so it holds at
// most 255 textures; slot 0 always exists (an empty placeholder when nothing was loaded).
//
// Per texture it keeps the decoded image together with the image file's bytes (a document
// carries its textures), the placement on the cells, how the texture is sampled, wrapped and
// blended, an optional crop and an opacity. From these it derives the texture matrices the
// display modes map cells with, and the cropped RGBA buffer each GL resource set uploads.
// Its serialised form is the "ZontureData" block of the document file (createSaveData and
// fromData).

#include "foundation/ImageData.h"
#include "foundation/QMath.h"

#include <cstdint>
#include <string>
#include <vector>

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

        // Rebuilds croppedBuffer from the image, the crop and the opacity, then marks the GL
        // texture sets for regeneration. Crop values nobody could have made (non-finite
        // opacity, sizes outside 1..16384, offsets beyond +-16384) fall back to the whole image;
        // opacity is clamped into 0..1. Without pixels, or when the crop's buffer is refused,
        // the buffer is the opaque white placeholder; the crop itself then stays exactly as it
        // was, so that a save writes it back and a readable picture shows it again.
        void updateCroppedBuffer();
        // Frees the image, the file bytes and the cropped buffer.
        void destroy();
    };

    // A library holding the placeholder texture.
    Texturer();
    // Destroys every texture.
    ~Texturer();
    Texturer(const Texturer&) = delete;
    Texturer& operator=(const Texturer&) = delete;

    // Appends a default texture with the image (while fewer than 255 exist) and makes it current.
    // False when nothing was added: the library is full, or the file was refused as replaceImage
    // refuses it.
    bool addImage(std::string path);
    // Loads an image into slot i (appending a slot when i is outside the library and fewer than
    // 255 exist). An empty path gives the placeholder. Placement, modes and crop stay. A file
    // that is no complete picture (loadPicture) is refused: the user is told, naming it, and
    // the library stays as it was; false then, and when a full library has no slot i.
    bool replaceImage(int i, std::string path);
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
    bool reloadZonture(int i, bool force);
    // The live update: every texture whose file is newer is read again; when any changed the
    // panels refresh and the document counts as changed. A newer file that does not decode is
    // told of once per version of it (once for all the textures split from it), after the tick
    // that found it: the tick never waits in a dialog. While that box is up, later versions of
    // the same file are not told again; a version found after the user's answer is.
    void reloadImages();
    // Core tick: with live update, checks the files once a second.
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
    // Replaces the library with a block's textures. False when the block ran out; the textures
    // completed before that stay. The library always ends with at least texture 0.
    bool fromData(unsigned char* bytes, unsigned int size);
    // Exchanges the whole library (textures, current, liveUpdate) with another one.
    void swapLibrary(Texturer& other);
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
    // reloadZonture without telling the user; the file's path in `path`.
    Reload reloadOne(int i, bool force, std::string& path);
    // Puts a loaded image into slot i (appended when i is outside the library): the old image
    // is destroyed, the rest of the slot stays.
    void installImage(int i, ImageData image, const std::string& path);
};
