// The texture crop dialog, in-process with the main window under Xvfb: every box re-crops the
// texture at once (its cropped picture, matrices, the page's preview flag and the canvas's pixels
// follow), "Remove Cropping" takes the whole image, Cancel puts back the crop of the opening
// exactly, OK without a change leaves the texture bit for bit as it was, and without a texture
// nothing changes. Crop values beyond the boxes' ranges survive changes of the other boxes and
// Cancel.
#include "panels/PanelWindow.h"

#include "core/Texturer.h"
#include "foundation/UtilImages.h"
#include "panels/RenderOptions.h"
#include "panels/TextureCropDialog.h"
#include "panels/TextureTab.h"
#include "support/TestUtil.h"
#include "ui_TextureCropDialog.h"

#include <QPushButton>
#include <QTimer>

#include <array>
#include <cstring>
#include <vector>

namespace {

using pw::app;
using pw::window;

Texturer& lib() { return *app().mTexturer; }

// Image pixel (x, y): red and green the low bytes of x and y, blue their high bits, opaque.
std::array<unsigned char, 4> imagePixel(int x, int y) {
    return {static_cast<unsigned char>(x & 255), static_cast<unsigned char>(y & 255),
            static_cast<unsigned char>((x >> 8) | ((y >> 8) << 4)), 255};
}

// Everything about a texture that the dialog could change, and the library's stored form.
struct Snapshot {
    int cropX, cropY, cropW, cropH, bufferW, bufferH;
    bool cropped;
    std::vector<unsigned char> buffer;
    std::vector<float> matrices;
    std::vector<unsigned char> saved;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const Texturer::Zonture& z) {
    Snapshot s{z.cropX, z.cropY, z.cropW, z.cropH, z.bufferW, z.bufferH, z.cropped, {}, {}, {}};
    if (z.croppedBuffer) s.buffer.assign(z.croppedBuffer, z.croppedBuffer + std::size_t(z.bufferW) * z.bufferH * 4);
    for (const QMath::Matrix* m : {&z.texMatrix, &z.texMatrixInverse}) {
        const auto* f = reinterpret_cast<const float*>(m);
        s.matrices.insert(s.matrices.end(), f, f + sizeof(QMath::Matrix) / sizeof(float));
    }
    unsigned int length = 0;
    unsigned char* data = lib().createSaveData(length, "/");
    s.saved.assign(data, data + length);
    delete[] data;
    return s;
}

// The cropped picture is the image seen through the crop, transparent black outside the image.
// Returns the number of mismatching pixels (0 when right).
int cropMismatches(const Texturer::Zonture& z) {
    if (!z.croppedBuffer || z.bufferW != z.cropW || z.bufferH != z.cropH) return -1;
    int bad = 0;
    for (int y = 0; y < z.cropH; ++y)
        for (int x = 0; x < z.cropW; ++x) {
            const int sx = z.cropX + x, sy = z.cropY + y;
            std::array<unsigned char, 4> want{0, 0, 0, 0};
            if (sx >= 0 && sy >= 0 && sx < z.data.width && sy < z.data.height) want = imagePixel(sx, sy);
            if (std::memcmp(z.croppedBuffer + (std::size_t(y) * z.cropW + x) * 4, want.data(), 4) != 0) ++bad;
        }
    return bad;
}

struct Crop {
    int x, y, w, h;
    bool operator==(const Crop&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Crop& c) {
    return os << "(" << c.x << ", " << c.y << ", " << c.w << " x " << c.h << ")";
}
Crop cropOf(const Texturer::Zonture& z) { return {z.cropX, z.cropY, z.cropW, z.cropH}; }
Crop boxesOf(const TextureCropDialog& d) {
    return {d.ui->mOriginXBox->value(), d.ui->mOriginYBox->value(), d.ui->mWidthBox->value(),
            d.ui->mHeightBox->value()};
}

class TextureCrop : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pw::makeWindow(); }
    void SetUp() override {
        ASSERT_NE(window(), nullptr) << "no application";
        setenv("ZONELS_AUTO_ANSWER", "1", 1);
        app().newFile();
        tab = window()->mRenderOptions ? window()->mRenderOptions->mTextureTab : nullptr;
        ASSERT_NE(tab, nullptr);
    }

    // Adds a w x h texture of imagePixel (or of pixel) and makes it current; optionally cropped.
    Texturer::Zonture& addTexture(int w, int h, const Crop* crop = nullptr,
                                  std::array<unsigned char, 4> (*pixel)(int, int) = imagePixel) {
        std::vector<unsigned char> pixels(std::size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) std::memcpy(&pixels[(std::size_t(y) * w + x) * 4], pixel(x, y).data(), 4);
        unsigned int size = 0;
        unsigned char* png = Util::compressImage(pixels.data(), w, h, "PNG", size);
        const std::string path = tmp.file("t" + std::to_string(w) + "x" + std::to_string(h) + ".png");
        zt::writeFile(path, std::string(reinterpret_cast<char*>(png), size));
        delete[] png;
        lib().addImage(path);
        Texturer::Zonture& z = lib().textures.back();
        EXPECT_EQ(z.data.width, w);
        if (crop) {
            z.cropX = crop->x;
            z.cropY = crop->y;
            z.cropW = crop->w;
            z.cropH = crop->h;
            z.updateCroppedBuffer();
            lib().calcXforms();
        }
        return z;
    }

    // A dialog as the Texture page opens it.
    std::unique_ptr<TextureCropDialog> open(Texturer::Zonture* z) {
        auto d = std::make_unique<TextureCropDialog>(tab);
        d->mTextureTab = tab;
        d->setData(z);
        return d;
    }

    TextureTab* tab = nullptr;
    zt::TempDir tmp;
};

// The crop reaches the canvas while the dialog is open: white cells multiplied by a texture whose
// left part is red and right part blue show red or blue as the crop moves, and red again after
// Cancel.
TEST_F(TextureCrop, TheCanvasFollowsTheCrop) {
    GLWidget* canvas = window()->getGLWidget();
    ASSERT_TRUE(canvas && canvas->isValid()) << "no canvas context";
    ZonelApp& a = app();
    DocData& doc = a.docData();
    doc.cropX1 = doc.cropY1 = 24;
    doc.gridDisabled = true;
    doc.glowDisabled = true;
    doc.Zonturing = true;
    for (int row = 0; row < doc.cropY1; ++row)
        for (int col = 0; col < doc.cropX1; ++col) {
            Zonel& c = a.mZonels[col + row * ZonelApp::ZONEL_WIDTH];
            std::memset(c.color, 255, 4);
            c.texID = 1;
        }
    const Crop red{0, 0, 100, 200};
    Texturer::Zonture& z = addTexture(300, 200, &red, [](int x, int) -> std::array<unsigned char, 4> {
        return x < 150 ? std::array<unsigned char, 4>{255, 0, 0, 255} : std::array<unsigned char, 4>{0, 0, 255, 255};
    });
    ASSERT_EQ(lib().textures.size(), 2u);
    z.blendMode = Texturer::Multiply;
    z.tileMode = Texturer::Local;

    // The widget pixel showing the centre of the middle cell.
    const QMath::Vec3 c = a.getPosForZonel(12, 12);
    const qreal ratio = canvas->devicePixelRatioF();
    const QPoint centre(static_cast<int>(((c.x + a.mData.panX) * a.mData.zoom + a.mWindowWidth / 2) / ratio),
                        static_cast<int>((a.mWindowHeight - ((c.y + a.mData.panY) * a.mData.zoom + a.mWindowHeight / 2)) /
                                         ratio));
    auto shown = [&] {
        canvas->mNeedsPaint = true;
        a.postRedraw(false);
        return canvas->grabFramebuffer().pixelColor(centre).name().toStdString();
    };
    EXPECT_EQ(shown(), "#ff0000");

    auto d = open(&z);
    d->ui->mOriginXBox->setValue(200);
    EXPECT_EQ(shown(), "#0000ff");
    d->ui->mOriginXBox->setValue(20);
    EXPECT_EQ(shown(), "#ff0000");
    d->ui->mOriginXBox->setValue(160);
    d->ui->mWidthBox->setValue(50);
    EXPECT_EQ(shown(), "#0000ff");
    d->reject();
    EXPECT_EQ(shown(), "#ff0000");
}

TEST_F(TextureCrop, RemoveCroppingTakesTheWholeImage) {
    const Crop start{10, 20, 50, 60};
    Texturer::Zonture& z = addTexture(300, 200, &start);
    ASSERT_TRUE(z.cropped);
    auto d = open(&z);
    EXPECT_EQ(boxesOf(*d), start);
    EXPECT_EQ(d->windowTitle(), "Texture Cropping");

    tab->mPreviewDirty = false;
    d->ui->mResetBox->click();
    EXPECT_EQ(cropOf(z), (Crop{0, 0, 300, 200}));
    EXPECT_EQ(boxesOf(*d), (Crop{0, 0, 300, 200}));
    EXPECT_FALSE(z.cropped);
    EXPECT_EQ(cropMismatches(z), 0);
    EXPECT_TRUE(tab->mPreviewDirty);

    d->accept();
    EXPECT_EQ(cropOf(z), (Crop{0, 0, 300, 200}));
    EXPECT_FALSE(z.cropped);
}

// Each step re-crops at once (transparent margins where the crop leaves the image); Cancel,
// through the button box of a modal run, brings back the opening crop, picture and matrices.
TEST_F(TextureCrop, EveryStepAppliesAndCancelRestoresTheOpening) {
    const Crop start{10, 20, 50, 60};
    Texturer::Zonture& z = addTexture(300, 200, &start);
    const Snapshot opening = snapshot(z);
    auto d = open(&z);

    struct Step {
        QSpinBox* box;
        int value;
        Crop expected;
    };
    const Step steps[] = {{d->ui->mOriginXBox, -10, {-10, 20, 50, 60}},
                          {d->ui->mWidthBox, 400, {-10, 20, 400, 60}},
                          {d->ui->mOriginYBox, 190, {-10, 190, 400, 60}},
                          {d->ui->mHeightBox, 1, {-10, 190, 400, 1}},
                          {d->ui->mWidthBox, 20000, {-10, 190, 9999, 1}}};
    for (const Step& s : steps) {
        tab->mPreviewDirty = false;
        s.box->setValue(s.value);
        EXPECT_EQ(cropOf(z), s.expected) << s.box->objectName().toStdString() << " " << s.value;
        EXPECT_EQ(boxesOf(*d), s.expected);
        EXPECT_TRUE(z.cropped);
        EXPECT_EQ(cropMismatches(z), 0) << s.expected;
        EXPECT_TRUE(tab->mPreviewDirty);
    }
    // The matrices follow the crop's aspect.
    EXPECT_NE(snapshot(z).matrices, opening.matrices);

    bool clicked = false;
    QTimer::singleShot(0, d.get(), [&] {
        d->ui->mHeightBox->setValue(7);
        d->ui->buttonBox->button(QDialogButtonBox::Cancel)->click();
        clicked = true;
    });
    EXPECT_EQ(d->exec(), QDialog::Rejected);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(snapshot(z), opening);
    EXPECT_EQ(boxesOf(*d), start);
}

// OK without a change leaves every kind of texture exactly as it was: cropped, whole, faded by
// its opacity, and a texture without pixels whose crop says "whole image" (width 0).
TEST_F(TextureCrop, OkWithoutAChangeLeavesTheTextureBitIdentical) {
    const Crop cropped{10, 20, 50, 60};
    struct Case {
        const char* name;
        int w, h;
        const Crop* crop;
        float opacity;
    };
    const Case cases[] = {{"cropped", 300, 200, &cropped, 1.0f},
                          {"whole", 300, 200, nullptr, 1.0f},
                          {"faded", 64, 32, &cropped, 0.5f},
                          {"no pixels", 0, 0, nullptr, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app().newFile();
        Texturer::Zonture* z = nullptr;
        if (c.w) {
            z = &addTexture(c.w, c.h, c.crop);
        } else {
            lib().addImage("");
            z = &lib().textures.back();
        }
        if (c.opacity < 1.0f) {
            z->opacity = c.opacity;
            z->updateCroppedBuffer();
        }
        const Snapshot before = snapshot(*z);
        auto d = open(z);
        d->accept();
        EXPECT_EQ(snapshot(*z), before);
        // Cancel without a change, too.
        d = open(z);
        d->reject();
        EXPECT_EQ(snapshot(*z), before);
    }
}

TEST_F(TextureCrop, WithoutATextureNothingChanges) {
    const Crop start{10, 20, 50, 60};
    Texturer::Zonture& z = addTexture(300, 200, &start);
    const Snapshot before = snapshot(z);
    for (const bool callSetData : {false, true}) {
        SCOPED_TRACE(callSetData ? "setData(nullptr)" : "no setData");
        auto d = std::make_unique<TextureCropDialog>(tab);
        d->mTextureTab = tab;
        if (callSetData) d->setData(nullptr);
        EXPECT_EQ(d->mZonture, nullptr);
        tab->mPreviewDirty = false;
        d->ui->mOriginXBox->setValue(5);
        d->ui->mWidthBox->setValue(9);
        d->ui->mResetBox->click();
        d->apply();
        d->reject();
        EXPECT_EQ(snapshot(z), before);
        EXPECT_FALSE(tab->mPreviewDirty);
    }
    // A dialog once given a texture and then none lets go of it.
    auto d = open(&z);
    d->setData(nullptr);
    d->ui->mResetBox->click();
    d->ui->mHeightBox->setValue(3);
    d->reject();
    EXPECT_EQ(snapshot(z), before);
}

// A crop beyond the boxes' ranges (an image wider than 9999 pixels, an origin past -1024) is
// shown clamped, but a change of another box keeps it, "Remove Cropping" takes the true size and
// Cancel brings the exact values back.
TEST_F(TextureCrop, CropValuesBeyondTheBoxesAreKept) {
    const Crop start{-1500, 0, 10000, 2};
    Texturer::Zonture& z = addTexture(10000, 2, &start);
    ASSERT_EQ(cropOf(z), start);
    const Snapshot opening = snapshot(z);
    auto d = open(&z);
    EXPECT_EQ(boxesOf(*d), (Crop{-1024, 0, 9999, 2}));
    EXPECT_EQ(d->mOldCropX, -1500);
    EXPECT_EQ(d->mOldCropW, 10000);

    d->ui->mHeightBox->setValue(1);
    EXPECT_EQ(cropOf(z), (Crop{-1500, 0, 10000, 1}));
    EXPECT_EQ(cropMismatches(z), 0);
    d->ui->mWidthBox->setValue(500);
    EXPECT_EQ(cropOf(z), (Crop{-1500, 0, 500, 1})) << "the user's own value is taken";
    d->reject();
    EXPECT_EQ(snapshot(z), opening);

    d = open(&z);
    d->ui->mResetBox->click();
    EXPECT_EQ(cropOf(z), (Crop{0, 0, 10000, 2}));
    EXPECT_FALSE(z.cropped);
    EXPECT_EQ(boxesOf(*d), (Crop{0, 0, 9999, 2}));
    d->ui->mOriginYBox->setValue(1);
    EXPECT_EQ(cropOf(z), (Crop{0, 1, 10000, 2}));
    d->accept();
    EXPECT_EQ(cropOf(z), (Crop{0, 1, 10000, 2}));
    EXPECT_EQ(cropMismatches(z), 0);
}

}  // namespace
