#pragma once
// The floating "Zonels Tips" window: one tip at a time (title, rich text, an optional slide show
// of pictures) from "Resources/StartupTips.xml", read once when the window is made, with previous
// and next buttons, "Hide" and the start-up switch. The index of the next tip to show is kept in
// the preferences, so each run starts at a new tip. Made once by the main window; its tick drives
// the slide show through update while the window is visible.

#include <QDockWidget>

#include <string>
#include <vector>

class Ui_ProTipDialog;

struct StartupTip {
    struct TipImage {
        std::string file;  // relative to "Resources/"
        float duration = 1.5f;
    };
    std::string text;
    std::string name;
    std::vector<TipImage> images;

    // The picture due t seconds into the tip ("" without pictures): the pictures in turn, each
    // for its duration, over and over; a boundary belongs to the earlier picture. After 1000
    // periods the show stays on the last picture.
    std::string imageAtTime(float t) const;
};

class ProTipsWindow : public QDockWidget {
    Q_OBJECT
public:
    explicit ProTipsWindow(QWidget* parent = nullptr);
    ~ProTipsWindow() override;

    // The tips file, read by the constructor.
    static std::string tipsFile();

    // Advances the slide show by the elapsed seconds.
    void update(float seconds);
    void readTips();
    void tipWasChanged();
    void setCurrentImage(std::string file);

    int mCurrentTip = 0;
    std::string mCurrentImage;
    std::vector<StartupTip> mTips;
    Ui_ProTipDialog* ui = nullptr;
    float mTipTime = 0.0f;
    int mFirstTipOfVersion = -1;
    // Shown while a modal dialog blocked it: the window takes the front and the keyboard once,
    // when that dialog has closed.
    bool mActivateWhenUnblocked = false;

public slots:
    void nextTip();
    void prevTip();
    void checkBox(int state);

protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Return and Enter press "Hide", the default button; Escape closes the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // index wrapped into 0 .. tip count - 1 (the count must not be 0).
    int wrapped(long long index) const;
};
