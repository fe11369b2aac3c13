#pragma once
// The Texture page's preview: an OpenGL view of a small patch of cells in the current display
// mode, textured with the current texture. The page draws it; the widget only hands its GL
// moments to the page. A new GL context (the floating panel was rebuilt and the page moved into
// the new one) means the page's own preview texture is gone.

#include <QOpenGLWidget>

class TextureTab;

class TexturePreviewWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit TexturePreviewWidget(QWidget* parent = nullptr);

    TextureTab* mPage = nullptr;

protected:
    void initializeGL() override;
    void paintGL() override;
};
