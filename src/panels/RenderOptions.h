#pragma once
// The Modes page of the floating panel. A placeholder until the panels are built: it accepts the
// calls the rest of the program makes of it and does nothing with them, except that making it
// applies the settings file's glow to the document open at start-up.

#include <QWidget>

class RenderOptions : public QWidget {
    Q_OBJECT
public:
    // Applies the settings keys "glowRadius" (held to the Glow page's range) and "glowAmount".
    explicit RenderOptions(QWidget* parent = nullptr);

    // Makes display mode index current and shows its settings panel.
    void setDrawer(int index);
    // Copies the core's values into the page's controls.
    void updateGUI();
};
