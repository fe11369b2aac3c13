// Construction, the link to the settings panel, the Standard mode's constants and the input that
// arrives from the panel.

#include "drawers/ZonelDrawer.h"

#include "core/Zonel.h"
#include "drawers/DrawerCore.h"
#include "drawers/DrawerHost.h"
#include "drawers/ZonelDrawerWidget.h"
#include "foundation/Loggin.h"

#include <QApplication>

#include <new>

// ---- Tile lists ---------------------------------------------------------------------------

ZonelDrawer::TileDrawList::~TileDrawList() { delete[] items; }

void ZonelDrawer::TileDrawList::alloc8(int n) {
    delete[] items;
    items = nullptr;
    capacity = 0;
    if (n <= 0) return;
    items = new TileDrawRef[static_cast<std::size_t>(n)];
    capacity = static_cast<uint32_t>(n);
}

bool ZonelDrawer::TileDrawList::append(const TileDrawRef& ref) {
    if (count >= capacity) return false;
    items[count++] = ref;
    return true;
}

// ---- Construction and panel ---------------------------------------------------------------

bool ZonelDrawer::canMakePanelWidget() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr && DrawerHost::colorDialog() != nullptr;
}

ZonelDrawer::ZonelDrawer() : ZonelDrawer(canMakePanelWidget() ? new ZonelDrawerWidget() : nullptr) {}

ZonelDrawer::ZonelDrawer(DrawerUIBase* panel) {
    // The hexagon tables normally come from the core's start-up; a mode built before it (tests,
    // tools) fills them itself.
    if (Zonel::hexPoints[1].y == 0.0f) Zonel::initGeometry();
    attachPanel(panel);
    glViewportWidth = 120;
    glViewportHeight = 120;
    recalcLines();
    numJitterSamples = 5;
    calcJitter(1.0f);
}

void ZonelDrawer::attachPanel(DrawerUIBase* panel) {
    ui = panel ? panel : new DrawerUIDummy();
    mUIWidget = dynamic_cast<QWidget*>(ui);
    mUIIsWidget = !mUIWidget.isNull();
    ui->setDrawer(this);
}

ZonelDrawer::~ZonelDrawer() {
    if (!mUIIsWidget) {
        delete ui;  // a DrawerUIDummy (or another plain panel) always goes with its mode
    } else if (QWidget* widget = mUIWidget.data()) {
        if (!widget->parent()) {
            // Never taken by the Modes page: still ours. Widgets cannot be destroyed once the
            // application object is gone (the core's modes outlive it at process exit); the
            // process is ending then and the panel is left to it.
            if (QCoreApplication::instance()) delete widget;
        } else {
            ui->setDrawer(nullptr);  // the page's widget tree owns it; it must not call us again
        }
    }
    // A widget panel that is already gone (the page destroyed it first) is not touched.
    ui = nullptr;
}

void ZonelDrawer::setUI(DrawerUIBase* panel) {
    ui = panel;
    mUIWidget = dynamic_cast<QWidget*>(panel);
    mUIIsWidget = !mUIWidget.isNull();
}

DrawerUIBase* ZonelDrawer::getUI() { return ui; }

QWidget* ZonelDrawer::getUIWidget() { return mUIWidget.data(); }

void ZonelDrawer::updateInterfaceForCurrentVersion() {
    if (ui && (!mUIIsWidget || mUIWidget)) ui->updateInterfaceForCurrentVersion();
}

void ZonelDrawer::deselected() {}

// ---- Identity and constants ---------------------------------------------------------------

std::string ZonelDrawer::getName() { return "Standard"; }
bool ZonelDrawer::supportsSVG() { return true; }
std::vector<std::string> ZonelDrawer::getExtraMappingModes() { return {}; }
void ZonelDrawer::resetToNew() {}

void ZonelDrawer::droppedFile(std::string path) {
    Loggin::instance()(LogLevel::Echo, "dropped file %s on %s drawer\n", path.c_str(), getName().c_str());
}

float ZonelDrawer::getColumnWidth() { return 1.0f; }
float ZonelDrawer::getRowHeight() { return 1.0f; }
float ZonelDrawer::getRowOffset() { return 0.5f; }
QMath::Vec3 ZonelDrawer::upMovement() { return {0.0f, 1.0f, 0.0f}; }
QMath::Vec3 ZonelDrawer::downMovement() {
    return getRowOffset() > 0.1f ? QMath::Vec3(-1.0f, -1.0f, 0.0f) : QMath::Vec3(0.0f, -1.0f, 0.0f);
}
QMath::Vec3 ZonelDrawer::rightMovement() { return {1.0f, 0.0f, 0.0f}; }
QMath::Vec3 ZonelDrawer::leftMovement() { return {-1.0f, 0.0f, 0.0f}; }
int ZonelDrawer::minDragStepX() { return 1; }
int ZonelDrawer::minDragStepY() { return 1; }
bool ZonelDrawer::extraOddRowMovement() { return false; }
LayoutType ZonelDrawer::getLayoutType() { return LayoutType::OffsetRows; }

bool ZonelDrawer::isHidden() { return DrawerCore::app().getCurrentDrawer() != this; }

// ---- Input from the panel -----------------------------------------------------------------

void ZonelDrawer::colorChanged(QMath::Vec4) {}

void ZonelDrawer::mousePressEvent(float x, float y, bool, bool) {
    mouseX = static_cast<int32_t>(x);
    mouseY = static_cast<int32_t>(y);
}

void ZonelDrawer::mouseReleaseEvent(float x, float y, bool) {
    mouseX = static_cast<int32_t>(x);
    mouseY = static_cast<int32_t>(y);
}

void ZonelDrawer::mouseMoveEvent(float x, float y) {
    mouseX = static_cast<int32_t>(x);
    mouseY = static_cast<int32_t>(y);
}

QMath::Vec3 ZonelDrawer::getMousePos() { return {static_cast<float>(mouseX), static_cast<float>(mouseY), 0.0f}; }

void ZonelDrawer::setGLViewportSize(int width, int height) {
    glViewportWidth = width;
    glViewportHeight = height;
}

void ZonelDrawer::drawInterfaceGL() {}

// ---- Line buffer --------------------------------------------------------------------------

void ZonelDrawer::lineBufferReset() {
    numLineVertices = 0;
    mLineOverflowLogged = false;
}

bool ZonelDrawer::lineBufferAppend(QMath::Vec3 position, QMath::Vec4 color) {
    if (numLineVertices < 0) numLineVertices = 0;
    if (numLineVertices >= kMaxLineVertices) {
        if (!mLineOverflowLogged) {
            mLineOverflowLogged = true;
            Loggin::instance()(LogLevel::Warn, "%s drawer: line buffer full (%i vertices), further vertices dropped\n",
                               getName().c_str(), kMaxLineVertices);
        }
        return false;
    }
    const int v = numLineVertices;
    lineVertices[v * 3 + 0] = position.x;
    lineVertices[v * 3 + 1] = position.y;
    lineVertices[v * 3 + 2] = position.z;
    float* c = &lineColors[v * 4];
    bool changed = v == 0;
    if (!changed) {
        const float* prev = &lineColors[(v - 1) * 4];
        changed = prev[0] != color.r || prev[1] != color.g || prev[2] != color.b || prev[3] != color.a;
    }
    c[0] = color.r;
    c[1] = color.g;
    c[2] = color.b;
    c[3] = color.a;
    lineColorChanged[v] = changed;
    numLineVertices = v + 1;
    return true;
}

void ZonelDrawer::addLineVertexAndColor(QMath::Vec3 position, QMath::Vec4 color) { lineBufferAppend(position, color); }
