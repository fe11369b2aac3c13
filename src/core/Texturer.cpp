// The texture library: loading, cropping, matrices, live update, per-texture defaults, splitting,
// the GL state of a texture, and the "ZontureData" block.

#include "foundation/GLIncludes.h"

#include "core/Texturer.h"

#include "core/Errand.h"
#include "core/ZonelApp.h"
#include "foundation/BusyWork.h"
#include "foundation/HeapTrim.h"
#include "foundation/Loggin.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilBytes.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilImages.h"
#include "foundation/UtilPaths.h"
#include "foundation/UtilStrings.h"
#include "foundation/UtilXML.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>
#include <QThread>

#include <tinyxml.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

// The tables are indexed by a mode's number, and documents store those numbers, so reordering the
// entries would give existing settings the wrong names.
const char* const gMappingModeNames[4] = {"Local", "Global", "On Top", "On Top (Hide Zonel)"};
const char* const gSampleModeNames[2] = {"Linear", "Nearest Neighbor"};
const char* const gWrapModeNames[4] = {"Tile", "Mirrored Tile", "Stretch Border", "No Repeat"};
const char* const gBlendModeNames[4] = {"Multiply", "Overlay", "Decal", "Subtract"};

namespace {

unsigned long addressOf(const void* p) { return reinterpret_cast<unsigned long>(p); }

// A folder or an empty path counts as no file. The path is taken to be in the local 8-bit
// encoding.
bool isFile(const std::string& path) {
    return !path.empty() && QFileInfo(QString::fromLocal8Bit(path.c_str())).isFile();
}

std::string relativePathFor(const std::string& path, const std::string& folder) {
    // The placeholder has no file, so nothing to be relative to.
    if (path.empty()) return {};
    return Util::relativePathForFile(path, folder);
}

// The colour a texture fades to as its opacity drops, by blend mode.
void fadeBase(std::uint8_t blendMode, float base[4]) {
    // Each base is the texel that leaves a cell as it is in that blend mode: black for adding or
    // subtracting, alpha 0 for a decal, white for multiplying. The values run from 0 to 255
    // because makeCroppedBuffer mixes them with bytes.
    switch (blendMode) {
        case Texturer::Overlay:
        case Texturer::Subtract:
            base[0] = base[1] = base[2] = 0.0f;
            base[3] = 255.0f;
            break;
        case Texturer::Decal:
            base[0] = base[1] = base[2] = 255.0f;
            base[3] = 0.0f;
            break;
        default: base[0] = base[1] = base[2] = base[3] = 255.0f; break;  // Multiply fades to white
    }
}

// The offset may be negative or lie past the picture, since makeCroppedBuffer fills what is
// outside with transparent pixels; the size must be at least 1 x 1. The same limit bounds the size
// and the offset in both directions.
bool cropIsUsable(int x, int y, int w, int h) {
    const int limit = Texturer::kMaxCropExtent;
    return w >= 1 && w <= limit && h >= 1 && h <= limit && x >= -limit && x <= limit && y >= -limit && y <= limit;
}

void blendEquationSeparate(GLenum rgb, GLenum alpha) {
    if (glBlendEquationSeparate)
        glBlendEquationSeparate(rgb, alpha);
    else if (glBlendEquationSeparateEXT)
        glBlendEquationSeparateEXT(rgb, alpha);
}

bool matrixIsValid(const QMath::Matrix& m) {
    for (float v : m.m)
        if (!std::isfinite(v)) return false;
    return true;
}

// The files whose refused reload the user is being told of: the box is on screen, or opens once
// the tick is over. The box is modal and the tick goes on under it, so a file saved again and
// again meanwhile would stack one box per version.
std::vector<std::string>& refusalsBeingTold() {
    static std::vector<std::string> paths;
    return paths;
}

// Tells the user that a live update refused the file, unless a box for it is still up; the box
// opens once the event loop is back (the tick runs the live update and must not wait in a dialog).
void tellRefusedAfterTick(const std::string& path) {
    // A path is listed before its box is asked for and taken off in the box's callback. A refusal
    // of the same file between those two moments ends at the test below.
    std::vector<std::string>& told = refusalsBeingTold();
    if (std::find(told.begin(), told.end(), path) != told.end()) return;
    told.push_back(path);
    Util::showAlertAfterTick(Texturer::reloadRefusedText(path), [path] {
        std::vector<std::string>& answered = refusalsBeingTold();
        answered.erase(std::remove(answered.begin(), answered.end(), path), answered.end());
    });
}

// A slot's settings without its buffers: what a picture read for it is cropped and faded by.
Texturer::Zonture settingsOf(const Texturer::Zonture& z) {
    // The copy starts out sharing the slot's raw pointers. They are cleared so that the copy owns
    // no buffers and destroying it can't free those of the slot. The serial stays, because
    // replaceImage and reloadSlots use it to find the slot again after a read.
    Texturer::Zonture settings = z;
    settings.data = ImageData();
    settings.croppedBuffer = nullptr;
    settings.bufferW = settings.bufferH = 0;
    settings.levels.reset();
    return settings;
}

// The file's picture for a slot of these settings, with the slot's cropped buffer and its levels
// (nothing of them when the file is no whole picture). Touches nothing of the program.
Texturer::Zonture readForSlot(const Texturer::Zonture& settings, const std::string& path) {
    Texturer::Zonture read = settingsOf(settings);
    read.data = Texturer::loadPicture(path);
    if (!read.data.loaded) {
        read.data.destroy();
        return read;
    }
    // A cropW of 0 makes makeCroppedBuffer take the whole picture. An uncropped slot so follows a
    // file whose size has changed: a 64 x 64 picture saved again as 128 x 128 is used whole, not
    // cut to the old 64 x 64.
    if (!read.cropped) read.cropW = 0;
    read.makeCroppedBuffer();
    // A texture sampled nearest is drawn from its first level alone: it needs no smaller ones.
    if (read.sampleMode != Texturer::NearestNeighbor)
        read.levels = Util::makeMipLevels(read.croppedBuffer, read.bufferW, read.bufferH);
    return read;
}

// Whether the slot still crops and fades its picture as it did when `settings` were taken.
bool sameCrop(const Texturer::Zonture& z, const Texturer::Zonture& settings) {
    // These are the settings that decide the cropped buffer's pixels. A new setting that changes
    // them has to be compared here too, or installImage would accept a buffer made with an
    // outdated value. The sample mode is left out since it decides only whether levels are
    // prepared, and mipLevels makes missing ones on demand.
    return z.cropX == settings.cropX && z.cropY == settings.cropY && z.cropW == settings.cropW &&
           z.cropH == settings.cropH && z.cropped == settings.cropped && z.opacity == settings.opacity &&
           z.blendMode == settings.blendMode;
}

void logMatrix(int flags, int i, const Texturer::Zonture& z, float aspect, const QMath::Matrix& m) {
    Loggin& log = Loggin::instance();
    log(flags, "Matrix %i:  Pan:  %.2f, %.2f.  Scale:  %.2f. Rotation:  %.2f Aspect:  %.2f\n", i, z.panX, z.panY,
        z.scale, z.rotation, aspect);
    // The elements are stored column by column, so a printed row takes every fourth one and the
    // translation (elements 12 and 13) appears in the last column.
    for (int row = 0; row < 4; ++row)
        log(flags, "%.2f  %.2f  %.2f  %.2f\n", m.m[row], m.m[row + 4], m.m[row + 8], m.m[row + 12]);
}

}  // namespace

// ---- Zonture --------------------------------------------------------------------------------

void Texturer::Zonture::destroy() {
    // Freeing is an explicit call because a Zonture is copied together with its raw pointers. Of
    // the copies that share a buffer, one alone may be destroyed. The pointer and the sizes are
    // cleared so that a second call on the same object finds nothing to free.
    data.destroy();
    if (croppedBuffer) {
        Loggin::instance()(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "croppedBuffer", addressOf(croppedBuffer),
                           "destroy");
        delete[] croppedBuffer;
        croppedBuffer = nullptr;
    }
    bufferW = bufferH = 0;
    levels.reset();
}

std::uint64_t Texturer::Zonture::newSerial() {
    // The first serial handed out is 1. The counter is atomic, so two threads that ask at once
    // still get different numbers.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

std::shared_ptr<const Util::MipLevels> Texturer::Zonture::mipLevels() {
    if (!croppedBuffer || ImageLimits::bufferBytes(bufferW, bufferH) == 0) return nullptr;
    // Levels of another size than the cropped buffer are stale. New pixels at the same size can't
    // be noticed by this test, which is why makeCroppedBuffer drops the levels itself.
    if (!levels || levels->width != bufferW || levels->height != bufferH) {
        Loggin::instance()(LogLevel::Info, "Making the texture levels of the texture %s (%i x %i) here\n",
                           data.fileName.c_str(), bufferW, bufferH);
        levels = Util::makeMipLevels(croppedBuffer, bufferW, bufferH);
    }
    return levels;
}

// Adds the application's refresh to makeCroppedBuffer. Code meant to leave the program's state
// alone, such as readForSlot, calls makeCroppedBuffer directly.
void Texturer::Zonture::updateCroppedBuffer() {
    makeCroppedBuffer();
    ZonelApp::instance().refreshZonture();
}

// Rebuilds the RGBA buffer in three steps: settle the crop, copy the pixels or put in the white
// placeholder, then fade by opacity. It starts from the untouched raw picture, so repeated calls
// don't add up their fades. Corrected crop and opacity values are written back to the slot. The
// old buffer is deleted first, so a copy of a slot must have its pointer cleared before it calls
// this.
void Texturer::Zonture::makeCroppedBuffer() {
    Loggin& log = Loggin::instance();
    levels.reset();
    if (croppedBuffer) {
        log(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "croppedBuffer", addressOf(croppedBuffer),
            "updateCroppedBuffer");
        delete[] croppedBuffer;
        croppedBuffer = nullptr;
    }
    bufferW = bufferH = 0;
    // std::clamp passes a NaN through, because comparisons with it are false, and the fade would
    // then convert NaN to a byte. Opacities that are not finite therefore become 1 first.
    if (!std::isfinite(opacity)) opacity = 1.0f;
    opacity = std::clamp(opacity, 0.0f, 1.0f);

    const bool hasPixels = data.bufferRaw && ImageLimits::bufferBytes(data.width, data.height) != 0;
    bool placeholder = false;
    std::size_t bytes = 0;
    if (hasPixels) {
        // A width of 0 means that no crop has been set. A crop outside the usable range, for
        // example from a damaged document, is treated the same way and becomes the whole picture.
        if (cropW == 0 || !cropIsUsable(cropX, cropY, cropW, cropH)) {
            cropX = cropY = 0;
            cropW = data.width;
            cropH = data.height;
        }
        log(LogLevel::Info, "Updating crop of %s to (%i, %i) (%i x %i).  Source is %i x %i\n", data.fileName.c_str(),
            cropX, cropY, cropW, cropH, data.width, data.height);
        bytes = ImageLimits::bufferBytes(cropW, cropH);
        // When the size is refused or memory is short the pointer stays null, and the placeholder
        // branch below takes over instead of an exception.
        if (bytes) croppedBuffer = new (std::nothrow) std::uint8_t[bytes];
        if (!croppedBuffer) log(LogLevel::Warn, "No memory for a %i x %i texture crop\n", cropW, cropH);
    }
    if (!croppedBuffer) {
        // Without pixels the texture draws as opaque white. The placeholder only stands in for
        // the picture: the crop and the cropped flag are the document's and stay as they are.
        bytes = std::size_t(kPlaceholderSide) * kPlaceholderSide * 4;
        croppedBuffer = new std::uint8_t[bytes];
        std::memset(croppedBuffer, 255, bytes);
        bufferW = bufferH = kPlaceholderSide;
        placeholder = true;
    } else if (cropX == 0 && cropY == 0 && cropW == data.width && cropH == data.height) {
        std::memcpy(croppedBuffer, data.bufferRaw, bytes);
        bufferW = cropW;
        bufferH = cropH;
        // A crop that covers the picture exactly counts as no crop, so a later reload at another
        // size takes the whole new picture.
        cropped = false;
    } else {
        bufferW = cropW;
        bufferH = cropH;
        cropped = true;
        const std::size_t rowBytes = std::size_t(cropW) * 4;
        for (int y = 0; y < cropH; ++y) {
            std::uint8_t* out = croppedBuffer + std::size_t(y) * rowBytes;
            // The sums are made in 64 bits, so adding a large offset can't overflow before the
            // bounds are tested.
            const long long sy = static_cast<long long>(cropY) + y;
            for (int x = 0; x < cropW; ++x) {
                const long long sx = static_cast<long long>(cropX) + x;
                std::uint8_t* p = out + std::size_t(x) * 4;
                // Outside the picture the crop is transparent black. With cropX = -2, cropW = 8
                // and a picture 4 wide, columns 2 to 5 of the crop hold picture columns 0 to 3,
                // while columns 0, 1, 6 and 7 stay empty.
                if (sx < 0 || sy < 0 || sx >= data.width || sy >= data.height) {
                    p[0] = p[1] = p[2] = p[3] = 0;
                } else {
                    std::memcpy(p, data.bufferRaw + (std::size_t(sy) * std::size_t(data.width) + std::size_t(sx)) * 4,
                                4);
                }
            }
        }
    }

    // Opacities this close to 1 skip the fade: the difference would stay below one byte step, yet
    // the truncation below could still lower a byte by one.
    if (opacity < 0.999f) {
        float base[4];
        fadeBase(blendMode, base);
        for (std::size_t i = 0; i < bytes; ++i) {
            // A pixel has four bytes, so i & 3 is the channel. At opacity 0.5 a byte of 100
            // becomes 177 in Multiply (50 + 127.5, truncated), and a colour byte of 100 becomes 50
            // in Overlay.
            const float v = croppedBuffer[i] * opacity + base[i & 3] * (1.0f - opacity);
            croppedBuffer[i] = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
        }
    }
    // A few bytes: the placeholder's levels are made with it wherever it is made.
    if (placeholder) levels = Util::makeMipLevels(croppedBuffer, bufferW, bufferH);
}

// ---- Library ----------------------------------------------------------------------------------

Texturer::Texturer() { addImage(""); }

Texturer::~Texturer() {
    for (Zonture& z : textures) z.destroy();
}

// Leaves the list without even the placeholder that the constructor adds. The display modes rely
// on texture 0, so a caller has to fill the list before anything is drawn, as takeLibrary does.
void Texturer::clearAll() {
    for (Zonture& z : textures) z.destroy();
    textures.clear();
    current = 0;
    updateCompositeTexture();
}

// Writes the settings as plain bytes, so that two states of the library can be compared as byte
// strings. The pixels are represented by their file's time, length, size and names, not by their
// content. Values keep the machine's byte order, which suits a comparison within one run rather
// than storage. A new setting that changes the picture has to be added here for such a comparison
// to notice it.
void Texturer::appendSettingsRecord(std::vector<unsigned char>& out) const {
    auto put = [&out](const auto& value) {
        // Values are added one at a time rather than as a whole struct, whose padding bytes could
        // differ between equal settings.
        const auto* b = reinterpret_cast<const unsigned char*>(&value);
        out.insert(out.end(), b, b + sizeof value);
    };
    auto putText = [&](const std::string& text) {
        // The length goes first so that neighbouring texts can't run together: "ab" and "c" give
        // other bytes than "a" and "bc".
        put(std::uint32_t(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    };
    put(std::uint32_t(textures.size()));
    put(std::uint8_t(liveUpdate));
    for (const Zonture& z : textures) {
        put(z.rotation);
        put(z.scale);
        put(z.panX);
        put(z.panY);
        put(z.opacity);
        for (std::uint8_t mode : {z.tileMode, z.sampleMode, z.wrapMode, z.blendMode}) put(mode);
        for (bool flag : {z.flipH, z.flipV, z.noGlow}) put(std::uint8_t(flag));
        for (int crop : {z.cropX, z.cropW, z.cropY, z.cropH}) put(std::int32_t(crop));
        put(std::int64_t(z.data.modTime));
        put(std::int32_t(z.data.width));
        put(std::int32_t(z.data.height));
        put(std::uint32_t(z.data.fileLength));
        putText(z.data.fileName);
        putText(z.relativePath);
    }
}

bool Texturer::addImage(std::string path) {
    if (textures.size() >= std::size_t(kMaxTextures)) return false;
    // A slot past the last one is appended, with the image, only when the file is a picture.
    if (!replaceImage(int(textures.size()), std::move(path))) return false;
    current = int(textures.size()) - 1;
    return true;
}

// An index outside the list appends. The file is read with a copy of the slot's settings, and the
// slot is then looked up again by serial, because its index may have changed meanwhile. An empty
// path skips the reading and installs the placeholder. putAt receives the final index and is
// written on success alone.
bool Texturer::replaceImage(int i, std::string path, int* putAt) {
    Loggin& log = Loggin::instance();
    log(LogLevel::Echo, "Replacing zonture at index %i with %s\n", i, path.c_str());
    const bool appends = i < 0 || std::size_t(i) >= textures.size();
    if (appends && textures.size() >= std::size_t(kMaxTextures)) return false;
    const Zonture settings = appends ? Zonture() : settingsOf(textures[std::size_t(i)]);
    Zonture read = settingsOf(settings);
    if (!path.empty()) {
        const Errand errand(nullptr, "while " + path + " was read", "the picture is not used");
        // Without a go-ahead from the errand the picture has no slot to go to, so its buffers are
        // released here.
        if (!errand.run([&] { read = readForSlot(settings, path); })) {
            read.destroy();
            return false;
        }
        if (!read.data.loaded) {
            // Decoded before anything changes: a file that is no picture (a document, a shape,
            // a picture cut short) leaves the slot, the library and the document as they were.
            log(LogLevel::Warn, "Refusing %s as a texture: it is not a picture\n", path.c_str());
            Util::showAlert(notAPictureText(path));
            return false;
        }
        // The slot may have moved (a removal meanwhile) or be gone.
        if (!appends) i = slotOf(settings.serial);
        if (!appends && i < 0) {
            log(LogLevel::Info, "The texture %s was read for was removed meanwhile; the picture is not used\n",
                path.c_str());
            read.destroy();
            return false;
        }
    }
    if (appends) {
        // Tested a second time because other textures may have been added while the file was read.
        if (textures.size() >= std::size_t(kMaxTextures)) {
            read.destroy();
            return false;
        }
        i = int(textures.size());
    }
    installImage(i, std::move(read), settings, path);
    if (putAt) *putAt = i;
    return true;
}

// A slot keeps its serial when an earlier one is removed, while its index shifts. The result is -1
// once the slot is gone, and it holds only until the list changes again.
int Texturer::slotOf(std::uint64_t serial) const {
    for (std::size_t i = 0; i < textures.size(); ++i)
        if (textures[i].serial == serial) return int(i);
    return -1;
}

ImageData Texturer::loadPicture(const std::string& path) { return Util::loadWholePicture(path, true); }

std::string Texturer::notAPictureText(const std::string& path) {
    return "Zonels can't use " + path +
           " as a texture:  it is not a picture the palette can use, or it is damaged.  Textures are PNG, JPEG, GIF, "
           "BMP or Photoshop pictures.";
}

std::string Texturer::reloadRefusedText(const std::string& path) {
    return "Zonels can't reload the texture from " + path +
           ":  it is no longer a picture the palette can use (it may be damaged, or still being written).  The "
           "texture stays as it was.";
}

// Takes over the buffers of read: they go into the slot or are deleted here, so the caller must
// not destroy read afterwards. settings are those the picture was cropped and faded with, which
// may no longer be those of the slot.
void Texturer::installImage(int i, Zonture read, const Zonture& settings, const std::string& path) {
    if (i < 0 || std::size_t(i) >= textures.size()) {
        if (textures.size() >= std::size_t(kMaxTextures)) {
            read.destroy();
            return;
        }
        textures.push_back(Zonture());
        i = int(textures.size()) - 1;
    }
    // The reference is taken after the push_back, which may move the whole array.
    Zonture& z = textures[std::size_t(i)];
    // A picture replaced: its pages go back once the GL has let go of its texture too.
    if (z.data.bufferRaw) HeapTrim::afterNextFrame();
    z.data.destroy();
    z.data = read.data;
    z.relativePath = relativePathFor(path, ZonelApp::instance().mZNLDirectory);
    if (read.croppedBuffer && sameCrop(z, settings)) {
        // What was made with the picture is what the slot makes of it.
        delete[] z.croppedBuffer;
        z.croppedBuffer = read.croppedBuffer;
        z.bufferW = read.bufferW;
        z.bufferH = read.bufferH;
        z.cropX = read.cropX;
        z.cropY = read.cropY;
        z.cropW = read.cropW;
        z.cropH = read.cropH;
        z.cropped = read.cropped;
        z.opacity = read.opacity;
        z.levels = std::move(read.levels);
        ZonelApp::instance().refreshZonture();
    } else {
        // Either nothing was read (the placeholder) or the slot's crop, opacity or blend mode
        // changed during the read. The prepared buffer doesn't fit then, and a new one is made
        // from the new picture with the slot's present settings.
        delete[] read.croppedBuffer;
        if (!z.cropped) z.cropW = 0;
        z.updateCroppedBuffer();
    }
    // The matrices depend on the aspect of the picture and its crop, so they are computed again
    // once both are in place.
    updateCompositeTexture();
    Loggin::instance()(LogLevel::Info, "replaced image.  %s has %i bytes.  Loaded = %i\n", path.c_str(),
                       int(z.data.fileLength), int(z.data.loaded));
}

void Texturer::removeTexture(int i) {
    // Texture 0 is emptied, not erased: cells that lose their texture fall back to index 0, so
    // that slot has to exist.
    if (i == 0) {
        replaceImage(0, "");
        return;
    }
    if (i < 0 || std::size_t(i) >= textures.size()) return;
    // Erasing the element would not release its raw buffers, so they are freed first.
    textures[std::size_t(i)].destroy();
    textures.erase(textures.begin() + i);
    // Its pages go back once the GL has let go of its texture too.
    HeapTrim::afterNextFrame();
    if (current >= int(textures.size())) current = int(textures.size()) - 1;

    ZonelApp& app = ZonelApp::instance();
    // Cells refer to textures by index, and the erase has moved the later slots down by one. After
    // removing texture 3, a cell with 3 gets 0, one with 5 gets 4, and one with 2 keeps it.
    auto renumber = [i](Zonel& cell) {
        if (cell.texID == i)
            cell.texID = 0;
        else if (cell.texID > i)
            cell.texID = static_cast<unsigned char>(cell.texID - 1);
    };
    if (app.mZonels) {
        const std::size_t cells = ZonelApp::cellCount();
        for (std::size_t c = 0; c < cells; ++c) renumber(app.mZonels[c]);
    }
    // The floating selection holds its own copies of cells, which need the same renumbering as the
    // canvas.
    for (Zonel& copy : app.mSelection) renumber(copy);
    updateCompositeTexture();
    Util::redrawMainViewport(true, false);
}

// Works in three passes: collect the slots whose file is newer, read those files together in one
// errand, then install the pictures. The results and paths run parallel to which. An entry stays
// Unchanged when its index is out of range, its file is not due or its slot disappeared during the
// read.
std::vector<Texturer::Reload> Texturer::reloadSlots(const std::vector<int>& which, bool force,
                                                   std::vector<std::string>& paths) {
    Loggin& log = Loggin::instance();
    std::vector<Reload> results(which.size(), Reload::Unchanged);
    paths.assign(which.size(), std::string());
    // The files that changed, with the settings of their slots; read on a worker all at once.
    struct Due {
        std::size_t at;
        Zonture settings;
        std::int64_t modTime;
        Zonture read;
    };
    std::vector<Due> due;
    for (std::size_t k = 0; k < which.size(); ++k) {
        const int i = which[k];
        if (i < 0 || std::size_t(i) >= textures.size()) continue;
        const Zonture& z = textures[std::size_t(i)];
        // The placeholder has no file to watch.
        if (z.data.fileName.empty() && z.relativePath.empty()) continue;
        std::string& path = paths[k];
        path = z.data.fileName;
        // When the stored path leads nowhere, the path relative to the document's folder is tried,
        // so that pictures moved together with their document are still found.
        if (!isFile(path)) path = ZonelApp::instance().mZNLDirectory + "/" + z.relativePath;
        const std::int64_t modTime = isFile(path) ? Util::getFileModTime(path) : 0;
        // A missing file has time 0, which is not newer than a stored time of 0 or above and which
        // force rejects as well. With an existing file, force reloads even a version that is
        // already in use.
        if (!(z.data.modTime < modTime || (force && modTime > 0))) continue;
        // A version already refused is read again only when the user asks.
        if (!force && z.refusedModTime == modTime) continue;
        log(LogLevel::Info, "File found a newer version of %s\n", path.c_str());
        due.push_back({k, settingsOf(z), modTime, Zonture()});
    }
    if (due.empty()) return results;

    const Errand errand(nullptr, "while the changed textures were read", "they are not used");
    const bool sameDocument = errand.run([&] {
        // The reading writes to the entries of due and leaves the slots alone. They may therefore
        // move or vanish meanwhile and are looked up by serial afterwards.
        for (Due& d : due) d.read = readForSlot(d.settings, paths[d.at]);
    });
    for (Due& d : due) {
        const std::string& path = paths[d.at];
        // When the errand reports that the result is no longer wanted, all the pictures count as
        // having lost their slot and are freed below.
        const int i = sameDocument ? slotOf(d.settings.serial) : -1;
        if (i < 0) {
            log(LogLevel::Info, "The texture %s was read for is gone; the picture is not used\n", path.c_str());
            d.read.destroy();
            continue;
        }
        if (!d.read.data.loaded) {
            log(LogLevel::Warn, "Couldn't read %s as an image; keeping the texture as it was\n", path.c_str());
            // Remembers the refused version, so that the next unforced check doesn't read the same
            // file again. A later save brings another time and gets a new attempt. The slot's
            // picture has not been touched, and readForSlot has already released what it read.
            textures[std::size_t(i)].refusedModTime = d.modTime;
            results[d.at] = Reload::Refused;
            continue;
        }
        log(LogLevel::Echo, "Replacing zonture at index %i with %s\n", i, path.c_str());
        installImage(i, std::move(d.read), d.settings, path);
        results[d.at] = Reload::Replaced;
    }
    return results;
}

bool Texturer::reloadZonture(int i, bool force) {
    std::vector<std::string> paths;
    // One index gives one result, so front() is valid even for an index out of range, which comes
    // back as Unchanged and makes this return false.
    const Reload result = reloadSlots({i}, force, paths).front();
    if (result == Reload::Refused) Util::showAlert(reloadRefusedText(paths.front()));
    return result == Reload::Replaced;
}

void Texturer::reloadImages() {
    std::vector<int> all(textures.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = int(i);
    std::vector<std::string> paths;
    const std::vector<Reload> results = reloadSlots(all, false, paths);
    bool any = false;
    std::vector<std::string> refused;
    for (std::size_t k = 0; k < results.size(); ++k) {
        if (results[k] == Reload::Replaced) any = true;
        // Tiles split from one picture share its file: one message for all of them.
        if (results[k] == Reload::Refused && std::find(refused.begin(), refused.end(), paths[k]) == refused.end())
            refused.push_back(paths[k]);
    }
    for (const std::string& path : refused) tellRefusedAfterTick(path);
    // Refusals alone leave the library as it was, so they cause no redraw and don't mark the
    // document as edited.
    if (!any) return;
    Util::showPicturesNow(Util::fileWasLoaded);
    ZonelApp::instance().markEditOutsideSteps();
}

void Texturer::update(float dt) {
    reloadTimer -= dt;
    // The timer also runs while live update is off, so switching it on doesn't start a fresh wait.
    if (reloadTimer >= 0.0f) return;
    // The timer is set to 1 rather than increased by 1: a long stall, say dt = 5, is followed by
    // one check instead of several in a row.
    reloadTimer = 1.0f;
    if (!liveUpdate) return;
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object, or away from its thread, the reload is made directly instead
    // of being queued to the event loop.
    if (!app || QThread::currentThread() != app->thread()) {
        reloadImages();
        return;
    }
    // Reading waits in an event loop, where the tick goes on: not inside the tick, and one
    // reload at a time.
    static bool asked = false;
    // The flag is set before the call is queued and cleared after reloadImages has returned. Ticks
    // that arrive while files are being read therefore queue nothing more.
    if (asked) return;
    asked = true;
    QMetaObject::invokeMethod(
        app,
        [] {
            BusyWork::whenDone("texture reload", [] {
                // The library is looked up when the call finally runs, not captured when it was
                // queued, because it may have been replaced or removed in between.
                if (Texturer* library = ZonelApp::instance().mTexturer) library->reloadImages();
                asked = false;
            });
        },
        Qt::QueuedConnection);
}

// ---- Matrices -------------------------------------------------------------------------------

void Texturer::calcXforms() {
    Loggin& log = Loggin::instance();
    log(LogLevel::Info, "Updating texture matrices\n");
    for (std::size_t i = 0; i < textures.size(); ++i) {
        Zonture& z = textures[i];
        // A cropped texture uses the ratio of its crop, others that of the picture. A crop of 200
        // x 100 gives 2, and at scale 1 the vertical factor below becomes -2.
        float aspect = (z.cropped && z.cropH != 0) ? float(z.cropW) / float(z.cropH) : z.data.aspect;
        // Without a picture height no ratio means anything, so 1 replaces even the ratio of a
        // stored crop.
        if (z.data.height == 0) aspect = 1.0f;
        // The scale is a divisor below, so zero, negative and tiny values count as 1. A scale of 2
        // gives a horizontal factor of 0.5, which makes the texture appear twice as large.
        const float s = z.scale <= 0.0001f ? 1.0f : z.scale;

        QMath::Matrix translate;
        translate.m[12] = z.panX;
        // The vertical axis is turned over, here for the pan and in the scale matrix by its
        // negative factor; the two signs belong together.
        translate.m[13] = -z.panY;
        QMath::Matrix scale;
        scale.m[0] = 1.0f / s;
        scale.m[5] = -aspect / s;
        const QMath::Matrix rotate(z.rotation, QMath::Vec3(0.0f, 0.0f, 1.0f));
        QMath::Matrix flip;
        flip.m[0] = z.flipH ? -1.0f : 1.0f;
        flip.m[5] = z.flipV ? -1.0f : 1.0f;

        QMath::Matrix m = translate * scale * rotate * flip;
        // A NaN or infinite setting would spread through the product and on into the inverse. The
        // bad matrix is logged before the identity replaces it, so that the log keeps the values
        // that caused it.
        if (!matrixIsValid(m)) {
            log(LogLevel::Echo, "Texture matrix %i failed validation ):\n", int(i));
            logMatrix(LogLevel::Echo, int(i), z, aspect, m);
            m = QMath::Matrix();
        }
        z.texMatrix = m;
        z.texMatrixInverse = m.inverse();
        logMatrix(LogLevel::Info, int(i), z, aspect, m);
    }
}

void Texturer::updateCompositeTexture() {
    calcXforms();
    ZonelApp::instance().refreshZonture();
}

// An index out of range gives the matrix of texture 0, or the identity when the list is empty. The
// pointer leads into the texture list, so it must not be kept across a change of that list. The
// static identity is set anew because an earlier caller may have written through its pointer.
QMath::Matrix* Texturer::getTextureMatrix(int i) {
    static QMath::Matrix identity;
    if (i >= 0 && std::size_t(i) < textures.size()) return &textures[std::size_t(i)].texMatrix;
    if (!textures.empty()) return &textures[0].texMatrix;
    identity = QMath::Matrix();
    return &identity;
}

// Returns a copy, which stays valid when the list changes, and the identity for an index out of
// range.
QMath::Matrix Texturer::getTextureMatrixInverse(int i) {
    if (i < 0 || std::size_t(i) >= textures.size()) return QMath::Matrix();
    return textures[std::size_t(i)].texMatrixInverse;
}

std::uint8_t Texturer::getTileMode(int i) {
    // A slot without pixels reports mode 0 whatever it has stored, so the placeholder draws like a
    // plain texture. getBlendMode follows the same rule.
    if (i < 0 || std::size_t(i) >= textures.size() || !textures[std::size_t(i)].data.bufferRaw) return 0;
    return textures[std::size_t(i)].tileMode;
}

std::uint8_t Texturer::getBlendMode(int i) {
    if (i < 0 || std::size_t(i) >= textures.size() || !textures[std::size_t(i)].data.bufferRaw) return 0;
    return textures[std::size_t(i)].blendMode;
}

bool Texturer::canUseBlendMode(BlendMode mode) {
    if (mode > Subtract) return false;
    // Subtracting in the texture environment needs the combine mode, which became part of core
    // OpenGL in 1.3.
    if (mode == Subtract) return ZonelApp::instance().getGLVersion() >= 1.3f;
    return true;
}

// ---- GL state -----------------------------------------------------------------------------------

void Texturer::setParametersForZonture(int i) {
    // The parameters go to whatever texture is bound to GL_TEXTURE_2D, so the caller has to bind
    // the right one first.
    if (i < 0 || std::size_t(i) >= textures.size()) return;
    const Zonture& z = textures[std::size_t(i)];
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, z.sampleMode == NearestNeighbor ? GL_NEAREST : GL_LINEAR);
    // Tile keeps this value, and so does an unknown mode number read from a document.
    GLint wrap = GL_REPEAT;
    switch (z.wrapMode) {
        case MirroredTile: wrap = GL_MIRRORED_REPEAT; break;
        case StretchBorder: wrap = GL_CLAMP_TO_EDGE; break;
        case NoRepeat: wrap = GL_CLAMP_TO_BORDER; break;
        default: break;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // With NoRepeat, samples outside the texture take this border colour, whose alpha of 0 makes
    // them transparent.
    const GLfloat border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
}

// Sets the blending and the texture environment together. For an ordinary mapping, the environment
// combines the texture with the cell's colour. For the on-top mappings, Overlay and Subtract act
// on what is already in the frame buffer, so the blend equation and function do that work. The
// state lasts until the next call or resetTextureState.
void Texturer::setupStateForTexture(int i) {
    if (i < 0 || std::size_t(i) >= textures.size() || !textures[std::size_t(i)].data.bufferRaw) {
        resetTextureState();
        return;
    }
    const Zonture& z = textures[std::size_t(i)];
    const bool onTop = z.tileMode == OnTop || z.tileMode == OnTopHideZonel;
    if (onTop && z.blendMode == Subtract) {
        // Reverse subtract takes the source from the destination: 0.8 in the frame and a texture
        // colour of 0.5 at alpha 0.5 leave 0.8 - 0.25 = 0.55. GL_MAX keeps the larger alpha, so
        // drawing doesn't lower the alpha already in the frame.
        blendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_MAX);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    } else {
        blendEquationSeparate(GL_FUNC_ADD, GL_MAX);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    // Adds the texture, weighted by its alpha, to what is already there instead of covering it.
    if (onTop && z.blendMode == Overlay) glBlendFunc(GL_SRC_ALPHA, GL_ONE);

    glEnable(GL_TEXTURE_2D);
    ZonelApp& app = ZonelApp::instance();
    // The drawing surfaces have their own texture names, and the range is tested because the
    // context number is used as an index. When the name list is shorter than the library, the
    // binding stays as it was.
    if (app.mCurrentContext >= ZonelApp::ContextMain && app.mCurrentContext <= ZonelApp::ContextExport) {
        const std::vector<unsigned>& names = app.mContexts[app.mCurrentContext].zontureTextures;
        if (std::size_t(i) < names.size()) glBindTexture(GL_TEXTURE_2D, names[std::size_t(i)]);
    }

    GLint env = GL_MODULATE;
    if (z.blendMode == Decal)
        env = GL_DECAL;
    else if (z.blendMode == Overlay && !onTop)
        env = GL_ADD;
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env);
    // Replaces the environment chosen just above. Where the GL lacks the combine mode, that
    // earlier choice, GL_MODULATE, stays in force.
    if (z.blendMode == Subtract && !onTop && canUseBlendMode(Subtract)) {
        // Cell colour minus texture.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        // GL_SUBTRACT computes source 0 minus source 1, so the order of the two sources matters: a
        // cell at 0.8 with a texture at 0.3 gives 0.5, and negative results are clamped to 0.
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_SUBTRACT);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
    }
}

// Has to cover the state that setupStateForTexture changes, or a subtracting or adding texture
// would affect what is drawn next. GL_MODULATE also ends the combine mode; the combine sources
// stay set but have no effect without it.
void Texturer::resetTextureState() {
    blendEquationSeparate(GL_FUNC_ADD, GL_MAX);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// ---- Defaults beside a library image ----------------------------------------------------------

void Texturer::loadDefaultsForTexture(int i) {
    Loggin& log = Loggin::instance();
    if (i < 0 || std::size_t(i) >= textures.size()) {
        log(LogLevel::Warn, "Trying to load defaults for texture that doesn't exist! (%i)\n", i);
        return;
    }
    Zonture& z = textures[std::size_t(i)];
    if (z.data.fileName.empty()) return;
    // Defaults lie next to the picture under the same name: brick.png takes them from brick.xml.
    // When there is no such document, the slot keeps its settings.
    std::unique_ptr<TiXmlDocument> doc(Util::loadXmlFile(Util::changeExtension(z.data.fileName, "xml")));
    if (!doc) return;
    TiXmlElement* root = doc->RootElement();
    if (!root) return;

    for (TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const std::string name = e->ValueStr();
        log(LogLevel::Echo, "Texture default tag:  %s\n", name.c_str());
        auto is = [&](const char* a) { return Util::CICompare(name, a); };
        if (is("MappingMode") || is("MapMode")) {
            int n = 1;
            Util::readValue(e, n);
            // The XML counts modes from 1, so 1 to 4 become 0 to 3. From 5 on the high bit is set
            // and counting restarts at 1: 5 becomes 0x81 and 131 becomes 0xFF, the last value that
            // fits a byte.
            if (n >= 1 && n <= 4) {
                z.tileMode = static_cast<std::uint8_t>(n - 1);
            } else if (n >= 5 && n - 4 <= 0x7F) {
                z.tileMode = static_cast<std::uint8_t>(0x80 + n - 4);
            } else {
                continue;
            }
            log(LogLevel::Info, "Read mapping mode %i (from input %i)\n", int(z.tileMode), n);
        } else if (is("SamplingMode") || is("SampleMode")) {
            int n = 0;
            // An unreadable value or one out of range leaves the slot's mode alone. The shift by
            // one is the same as for the mapping mode, so 1 means mode 0.
            if (!Util::readValue(e, n) || n < 1 || n - 1 > NearestNeighbor) continue;
            z.sampleMode = static_cast<std::uint8_t>(n - 1);
            log(LogLevel::Info, "Read sampling mode %i (from input %i)\n", int(z.sampleMode), n);
        } else if (is("WrappingMode") || is("WrapMode")) {
            int n = 0;
            if (!Util::readValue(e, n) || n < 1 || n - 1 > NoRepeat) continue;
            z.wrapMode = static_cast<std::uint8_t>(n - 1);
            log(LogLevel::Info, "Read wrap mode %i (from input %i)\n", int(z.wrapMode), n);
        } else if (is("BlendMode") || is("BlendingMode")) {
            int n = 0;
            if (!Util::readValue(e, n) || n < 1 || n - 1 > Subtract) continue;
            z.blendMode = static_cast<std::uint8_t>(n - 1);
            log(LogLevel::Info, "Read blend mode %i (from input %i)\n", int(z.blendMode), n);
        } else if (is("PanX")) {
            // The numbers are taken without a range check, because the calcXforms call at the end
            // replaces an unusable scale by 1 and an invalid matrix by the identity.
            if (Util::readValue(e, z.panX)) log(LogLevel::Info, "Read pan X of %.2f\n", z.panX);
        } else if (is("PanY")) {
            if (Util::readValue(e, z.panY)) log(LogLevel::Info, "Read pan Y of %.2f\n", z.panY);
        } else if (is("scale")) {
            if (Util::readValue(e, z.scale)) log(LogLevel::Info, "Read scale of %.2f\n", z.scale);
        } else if (is("rotation") || is("angle")) {
            if (Util::readValue(e, z.rotation)) log(LogLevel::Info, "Read rotation angle of %.2f\n", z.rotation);
        }
    }
    calcXforms();
}

// ---- Splitting into tiles -----------------------------------------------------------------------

bool Texturer::splitSelectionIntoTiles(int cols, int rows, bool nearest) {
    Loggin& log = Loggin::instance();
    if (current < 0 || std::size_t(current) >= textures.size()) return false;
    if (cols < 1 || rows < 1) {
        Util::showAlert(Util::stringWithFormat(
            "A texture can't be split into %i x %i tiles.  Please choose at least one column and one row.", cols,
            rows));
        return false;
    }
    // The source slot becomes the first tile, so one slot fewer is added than there are tiles: 5
    // textures and a 4 x 3 split make 5 + 12 - 1 = 16. The product is formed in 64 bits, so huge
    // counts reach the comparison without overflowing.
    const long long total = static_cast<long long>(textures.size()) + static_cast<long long>(cols) * rows - 1;
    if (total > kMaxTextures) {
        Util::showAlert(Util::stringWithFormat(
            "Splitting into %i x %i tiles would make %lli textures, but a document can hold at most %i.", cols, rows,
            total, kMaxTextures));
        return false;
    }
    Zonture& source = textures[std::size_t(current)];
    const bool hasPixels = source.data.bufferRaw != nullptr;
    // The division drops the remainder: a picture 100 wide split into 3 columns gives tiles 33
    // wide, and the last pixel column belongs to none of them.
    const int tw = source.data.width / cols;
    const int th = source.data.height / rows;
    // Checked for real pictures alone. A slot without pixels can still be split, and its tiles
    // then become placeholders.
    if (hasPixels && (tw < 1 || th < 1)) {
        Util::showAlert(Util::stringWithFormat("This %i x %i texture is too small to split into %i x %i tiles.",
                                               source.data.width, source.data.height, cols, rows));
        return false;
    }
    if (!hasPixels) log(LogLevel::Echo, "Can't split apart a texture with no data!\n");

    source.sampleMode = nearest ? NearestNeighbor : Linear;
    log(LogLevel::Info, "Splitting into %i x %i tiles\n", cols, rows);
    // From here on the source is reached by index. The push_back below may move the array, and the
    // reference taken above would then point at freed memory.
    const std::size_t sourceIndex = std::size_t(current);
    // The tiles are appended column by column. In a 2 x 2 split, tile (0, 0) stays in the source
    // slot and (0, 1), (1, 0) and (1, 1) follow at the end of the list.
    for (int x = 0; x < cols; ++x) {
        for (int y = 0; y < rows; ++y) {
            if (x == 0 && y == 0) {
                Zonture& t = textures[sourceIndex];
                t.cropX = t.cropY = 0;
                t.cropW = tw;
                t.cropH = th;
                t.updateCroppedBuffer();
                continue;
            }
            Zonture tile = textures[sourceIndex];  // shares the buffers until given its own
            // The tile needs a picture of its own, since destroying a slot frees its buffers. It
            // is a copy of the whole picture, so the crop offsets count in the source's pixels.
            tile.data = textures[sourceIndex].data.clone();
            // This still points to the source slot's buffer, which updateCroppedBuffer would
            // otherwise delete.
            tile.croppedBuffer = nullptr;
            tile.levels.reset();
            // A shared serial would make slotOf return the source slot when this tile is looked up
            // after a reload.
            tile.serial = Zonture::newSerial();
            tile.cropX = x * tw;
            tile.cropY = y * th;
            tile.cropW = tw;
            tile.cropH = th;
            tile.updateCroppedBuffer();
            textures.push_back(tile);
        }
    }
    calcXforms();
    ZonelApp::instance().refreshZonture();
    log(LogLevel::Info, "Done splitting!\n");
    return true;
}

// ---- Names ----------------------------------------------------------------------------------------

std::string Texturer::nameForDefaultMappingMode(int mode) {
    // Mapping modes with the high bit set, which loadDefaultsForTexture can store, have no entry
    // in the table and get the fallback text.
    return mode >= 0 && mode < 4 ? gMappingModeNames[mode] : "Invalid Tile Mode Requested";
}

std::string Texturer::nameForSamplingMode(int mode) {
    return mode >= 0 && mode < 2 ? gSampleModeNames[mode] : "Invalid Sample Mode Requested";
}

std::string Texturer::nameForWrapMode(int mode) {
    return mode >= 0 && mode < 4 ? gWrapModeNames[mode] : "Invalid Wrap Mode Requested";
}

std::string Texturer::nameForBlendMode(int mode) {
    return mode >= 0 && mode < 4 ? gBlendModeNames[mode] : "Invalid Blend Mode Requested";
}

// ---- The "ZontureData" block ------------------------------------------------------------------------

namespace {

// Bytes of one texture record of the current version without the file bytes and the texts
// (their terminating zeros included).
constexpr std::size_t kRecordFixedBytes = 4 * 4 + 1 + 4 + 1 + 8 + 2 + 2 + 1 + 4 * 4 + 1 + 1 + 4 + 1;

// A stored crop value as the integer the crop uses. Values far outside any image stay far outside
// (the crop then falls back to the whole image) without overflowing the conversion.
int cropInt(float value) {
    if (!std::isfinite(value)) return 0;
    // A power of two is exact as a float. The largest int would round up to 2^31 as a float, and
    // converting that back would overflow.
    constexpr float kLimit = 1073741824.0f;  // 2^30
    return static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

}  // namespace

unsigned char* Texturer::createSaveData(unsigned int& length) {
    return createSaveData(length, ZonelApp::instance().mZNLDirectory);
}

// Measures the block first and then writes it, so the size computed in the first loop has to match
// the writes field by field. The caller owns the returned array and releases it with delete[]. On
// failure the result is null and length is 0.
unsigned char* Texturer::createSaveData(unsigned int& length, const std::string& documentFolder) {
    Loggin& log = Loggin::instance();
    length = 0;
    // The relative paths are worked out once and used for both the measuring and the writing, so
    // the two can't disagree about their lengths.
    std::vector<std::string> relative;
    relative.reserve(textures.size());
    // The version byte, the texture count and the live update byte that follows the last record.
    std::size_t total = 1 + 4 + 1;
    for (const Zonture& z : textures) {
        relative.push_back(relativePathFor(z.data.fileName, documentFolder));
        total += kRecordFixedBytes + (z.data.fileBuffer ? z.data.fileLength : 0) + z.data.fileName.size() +
                 relative.back().size();
    }
    // The writing position is an int, so a block beyond that range is refused before any memory is
    // asked for.
    if (total > std::size_t(INT_MAX)) {
        log(LogLevel::Warn, "The texture library needs %zu bytes, more than one document block can hold\n", total);
        return nullptr;
    }
    auto* out = new (std::nothrow) unsigned char[total];
    if (!out) {
        log(LogLevel::Warn, "No memory for %zu bytes of texture data\n", total);
        return nullptr;
    }
    char* buffer = reinterpret_cast<char*>(out);
    int pos = 0;
    // readData decides by this number which fields a record has. A new field belongs at the end of
    // the record, with a higher version and a matching test there, so that older blocks stay
    // readable.
    Util::writeByte(static_cast<char>(kSaveVersion), buffer, pos);
    Util::oldWriteInt32(int(textures.size()), buffer, pos);
    for (std::size_t i = 0; i < textures.size(); ++i) {
        const Zonture& z = textures[i];
        Util::writeFloat32(z.rotation, buffer, pos);
        Util::writeFloat32(z.scale, buffer, pos);
        Util::writeFloat32(z.panX, buffer, pos);
        Util::writeFloat32(z.panY, buffer, pos);
        Util::writeByte(static_cast<char>(z.tileMode), buffer, pos);
        const int fileLength = z.data.fileBuffer ? int(z.data.fileLength) : 0;
        Util::oldWriteInt32(fileLength, buffer, pos);
        log(LogLevel::Info, "Write %i bytes of compressed image data\n", fileLength);
        if (fileLength > 0) {
            std::memcpy(buffer + pos, z.data.fileBuffer, std::size_t(fileLength));
            pos += fileLength;
        }
        Util::writeString(z.data.fileName, buffer, pos);
        Util::writeInt64(z.data.modTime, buffer, pos);
        Util::writeByte(static_cast<char>(z.sampleMode), buffer, pos);
        Util::writeByte(static_cast<char>(z.wrapMode), buffer, pos);
        Util::writeByte(z.flipH ? 1 : 0, buffer, pos);
        Util::writeByte(z.flipV ? 1 : 0, buffer, pos);
        Util::writeByte(z.cropped ? 1 : 0, buffer, pos);
        // Crop values are stored as floats, which hold whole numbers exactly up to 16777216.
        Util::writeFloat32(float(z.cropX), buffer, pos);
        Util::writeFloat32(float(z.cropY), buffer, pos);
        Util::writeFloat32(float(z.cropW), buffer, pos);
        Util::writeFloat32(float(z.cropH), buffer, pos);
        Util::writeString(relative[i], buffer, pos);
        Util::writeByte(static_cast<char>(z.blendMode), buffer, pos);
        Util::writeFloat32(z.opacity, buffer, pos);
        Util::writeByte(z.noGlow ? 1 : 0, buffer, pos);
    }
    Util::writeByte(liveUpdate ? 1 : 0, buffer, pos);
    length = static_cast<unsigned int>(pos);
    return out;
}

Texturer::StoredLibrary::StoredLibrary(StoredLibrary&& other) noexcept
    : textures(std::move(other.textures)),
      hasLiveUpdate(other.hasLiveUpdate),
      liveUpdate(other.liveUpdate),
      complete(other.complete),
      decoded(other.decoded) {
    // The buffers now belong to this object. Emptying the other list makes sure that its
    // destructor finds nothing to free.
    other.textures.clear();
}

Texturer::StoredLibrary& Texturer::StoredLibrary::operator=(StoredLibrary&& other) noexcept {
    // Without this test, assigning an object to itself would destroy its own textures in the next
    // step.
    if (this == &other) return *this;
    for (Zonture& z : textures) z.destroy();
    textures = std::move(other.textures);
    other.textures.clear();
    hasLiveUpdate = other.hasLiveUpdate;
    liveUpdate = other.liveUpdate;
    complete = other.complete;
    decoded = other.decoded;
    return *this;
}

Texturer::StoredLibrary::~StoredLibrary() {
    for (Zonture& z : textures) z.destroy();
}

// Parses the block into a separate library without decoding its pictures; decode does that later.
// When the data ends early, the records read whole up to then are kept and complete is false.
Texturer::StoredLibrary Texturer::readData(const unsigned char* bytes, unsigned int size) {
    Loggin& log = Loggin::instance();
    StoredLibrary stored;
    // This name hides the library's own list: what is read goes into stored, and the textures in
    // use stay as they are.
    std::vector<Zonture>& textures = stored.textures;
    // A null pointer is read as an empty block, which fails at the first read and ends as a
    // library with the placeholder alone.
    BlobReader in(bytes, bytes ? size : 0);
    const int version = static_cast<unsigned char>(Util::readByte(in));
    log(LogLevel::Echo, "Read Zonturer version %i\n", version);
    const int count = Util::oldReadInt32(in);

    std::size_t completed = in.position();
    // The test of in.ok() ends the loop as soon as the data runs out, however large a damaged
    // count is. A negative count reads no records.
    for (int t = 0; in.ok() && t < count; ++t) {
        Zonture z;
        z.rotation = QMath::finiteOr(Util::readFloat32(in), 0.0f);
        log(LogLevel::Info, "read rotation %.2f\n", z.rotation);
        z.scale = QMath::finiteOr(Util::readFloat32(in), 1.0f);
        log(LogLevel::Info, "read scale %.2f\n", z.scale);
        z.panX = QMath::finiteOr(Util::readFloat32(in), 0.5f);
        z.panY = QMath::finiteOr(Util::readFloat32(in), -0.5f);
        // Fields that came with later versions are read conditionally; for an older block the slot
        // keeps the defaults it was constructed with.
        if (version >= 2) z.tileMode = static_cast<std::uint8_t>(Util::readByte(in));
        log(LogLevel::Info, "Read mapping mode %i\n", int(z.tileMode));
        const int fileLength = std::max(0, Util::oldReadInt32(in));
        if (in.failed()) break;
        log(LogLevel::Echo, "Gotta read %i bytes of compressed image data\n", fileLength);
        // The pointer leads into the caller's block. The bytes are copied further down, once the
        // rest of the record has been read.
        const unsigned char* file = fileLength > 0 ? in.take(std::size_t(fileLength)) : nullptr;
        if (version >= 3) z.data.fileName = Util::readString(in);
        if (version >= 4) z.data.modTime = Util::readInt64(in);
        if (version >= 5) {
            z.sampleMode = static_cast<std::uint8_t>(Util::readByte(in));
            z.wrapMode = static_cast<std::uint8_t>(Util::readByte(in));
        }
        if (version >= 6) {
            z.flipH = Util::readByte(in) != 0;
            z.flipV = Util::readByte(in) != 0;
        }
        if (version >= 7) {
            z.cropped = Util::readByte(in) != 0;
            z.cropX = cropInt(Util::readFloat32(in));
            z.cropY = cropInt(Util::readFloat32(in));
            z.cropW = cropInt(Util::readFloat32(in));
            z.cropH = cropInt(Util::readFloat32(in));
        }
        if (version >= 8) z.relativePath = Util::readString(in);
        if (version >= 9) z.blendMode = static_cast<std::uint8_t>(Util::readByte(in));
        if (version >= 10) {
            z.opacity = QMath::finiteOr(Util::readFloat32(in), 1.0f);
            z.noGlow = Util::readByte(in) != 0;
        }
        // No buffer has been allocated for this record yet, so leaving the loop here needs no
        // cleanup. An incomplete record is dropped as a whole.
        if (in.failed()) break;

        if (file) {
            z.data.fileBuffer = new char[std::size_t(fileLength)];
            std::memcpy(z.data.fileBuffer, file, std::size_t(fileLength));
            z.data.fileLength = static_cast<std::uint32_t>(fileLength);
            log(LogLevel::Info, "First few bytes:  %i, %i, %i, %i\n", file[0], fileLength > 1 ? file[1] : 0,
                fileLength > 2 ? file[2] : 0, fileLength > 3 ? file[3] : 0);
        }
        textures.push_back(z);
        completed = in.position();
    }
    if (in.ok() && version >= 4) {
        stored.hasLiveUpdate = true;
        stored.liveUpdate = Util::readByte(in) != 0;
    }

    stored.complete = in.ok();
    if (!stored.complete)
        log(LogLevel::Warn, "Texturer ran out of data before it was done reading (%i so far, %i available)\n",
            int(completed), int(size));
    else
        log(LogLevel::Echo, "after reading:  %i bytes, read %i of them\n", int(size), int(in.position()));
    // The display modes rely on texture 0: the placeholder, as addImage("") makes it.
    if (textures.empty()) textures.push_back(Zonture());
    return stored;
}

bool Texturer::StoredLibrary::holdsPictures() const {
    for (const Zonture& z : textures)
        if (z.data.fileBuffer) return true;
    return false;
}

void Texturer::StoredLibrary::decode() {
    // The flag is set before the work starts, so a second call returns at once, even when the
    // first one stopped halfway.
    if (std::exchange(decoded, true)) return;
    Loggin& log = Loggin::instance();
    for (Zonture& z : textures) {
        // Tested before each texture, so an ending process waits for one picture at most. Slots
        // not reached are left without a cropped buffer.
        if (BusyWork::stopping()) {
            log(LogLevel::Info, "Stopped decoding the textures: the program is ending\n");
            return;
        }
        if (z.data.fileBuffer && !z.data.bufferRaw) {
            int width = 0, height = 0;
            unsigned char* pixels = Util::uncompressImage(reinterpret_cast<unsigned char*>(z.data.fileBuffer), width,
                                                          height, z.data.fileLength);
            // A picture that can't be decoded leaves the slot without pixels but with its file
            // bytes, so saving the document writes them again.
            if (pixels) {
                z.data.bufferRaw = pixels;
                z.data.width = width;
                z.data.height = height;
                z.data.aspect = float(width) / float(height);
                z.data.loaded = true;
            }
            log(LogLevel::Echo, "image size:  %i x %i\n", z.data.width, z.data.height);
        }
        // Also called for slots without pixels, which get the white placeholder and its levels
        // from it.
        z.makeCroppedBuffer();
        if (!z.levels && z.sampleMode != NearestNeighbor)
            z.levels = Util::makeMipLevels(z.croppedBuffer, z.bufferW, z.bufferH);
    }
}

bool Texturer::takeLibrary(StoredLibrary stored, bool liveUpdateOtherwise) {
    clearAll();
    // The list is empty after clearAll, so the swap leaves stored with nothing to free when it
    // goes out of scope.
    textures.swap(stored.textures);
    // Blocks from before version 4 and blocks cut short carry no live update flag; the caller's
    // value is used for them.
    liveUpdate = stored.hasLiveUpdate ? stored.liveUpdate : liveUpdateOtherwise;
    current = 0;
    updateCompositeTexture();
    // False means that the block ended early. The textures that could be read are in the library
    // all the same.
    return stored.complete;
}

// Runs the three steps in a row on the calling thread: parse, decode, then replace the library.
// The old textures stay in place until the new ones are decoded, and the present live update
// setting is kept when the block has none.
bool Texturer::fromData(unsigned char* bytes, unsigned int size) {
    StoredLibrary stored = readData(bytes, size);
    stored.decode();
    const bool liveUpdateBefore = liveUpdate;
    return takeLibrary(std::move(stored), liveUpdateBefore);
}
