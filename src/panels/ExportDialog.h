#pragma once
// The export options: the export zoom (slider, number box, and the image width and height it
// gives), the quality (anti-aliasing and glow sampling), glow only, and a live preview. The main
// window makes it once, reconfigures it for PNG or SVG before each export and shows it; OK runs
// the export through MainWindow::finishExport when it fits the size limit.
#include <QDialog>

#include <cstdint>

class Ui_ExportDialog;

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxZoom = 1024;
    static constexpr int kMaxSide = 24576;

    explicit ExportDialog(QWidget* parent);
    ~ExportDialog() override;

    void reconfigure(bool svg);
    int getAA();
    bool glowOnly();
    int getGlowSampling();

    // The memory an export at the zoom needs before downsampling, in mebibytes:
    // floor(w * h / 2^20) * 4 * aa^2 for the image of w x h pixels; the largest value when the
    // size is not finite or does not fit in 64 bits.
    static std::uint64_t estimateMebibytes(float zoom, int aa);

    // ---- Members, in declaration order ----
    bool mSVGMode = false;
    Ui_ExportDialog* ui = nullptr;
    bool mUpdating = false;
    float mZoom = 32.0f;
    // The zoom when the dialog was last set up for an export: Cancel, Escape and the close box
    // go back to it, so a closed dialog keeps no half-typed size for the next export.
    float mZoomAtOpening = 32.0f;
    // Set once the dialog has begun to close: a box left as it hides changes nothing.
    bool mClosing = false;

public slots:
    void sliderChanged(const int& value);
    void hitQualityButton();
    void adjustPixelSizeInputs();
    void accept() override;
    void reject() override;

protected:
    // Every showing starts as a new dialog would and draws the preview.
    void showEvent(QShowEvent* event) override;
};
