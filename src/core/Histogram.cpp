/*
 * Sums cells into luminance bins and plots them with immediate-mode GL. fromData resets the fields
 * before it fills them, so one object can be refilled, and draw reads them without changing them.
 * draw puts both matrix stacks back and ends in modelview mode, but leaves lighting and 2D
 * texturing disabled.
 */
#include "foundation/GLIncludes.h"

#include "core/Histogram.h"

#include "core/Zonel.h"
#include "core/ZonelApp.h"

#include <algorithm>

void Histogram::fromData(std::vector<Zonel*>* cells) {
    std::fill(std::begin(bins), std::end(bins), 0.0f);
    std::fill(std::begin(levels), std::end(levels), 0.0f);
    count = 0;
    maxBin = -9999.0f;
    sum = 0.0f;
    if (!cells) return;

    ZonelApp& app = ZonelApp::instance();
    const QMath::Vec4 k = app.getCanvasColor();
    const bool overCanvas = app.docData().canvasType == ZonelApp::Color;
    for (const Zonel* cell : *cells) {
        if (!cell) continue;
        QMath::Vec4 c = cell->getColor();
        if (overCanvas) {
            // Blends the cell over the canvas colour: white at alpha 0.25 over black becomes 0.25
            // grey. The result is opaque, so the cell then adds exactly 1 to its bin.
            c = {k.r * (1.0f - c.a) + c.r * c.a, k.g * (1.0f - c.a) + c.g * c.a, k.b * (1.0f - c.a) + c.b * c.a, 1.0f};
        }
        const float y = c.a * (c.r + c.g + c.b) * 0.33333f;
        sum += y;
        // Opaque white gives y = 0.99999 and so bin 255; the clamp keeps brighter or negative
        // colours inside the array.
        const int bin = std::clamp(static_cast<int>(256.0f * y), 0, kBins - 1);
        bins[bin] += c.a;
        ++count;
    }
    for (float b : bins) maxBin = std::max(maxBin, b);
    std::fill(std::begin(levels), std::end(levels), sum);
}

void Histogram::draw() {
    ZonelApp& app = ZonelApp::instance();
    const float width = static_cast<float>(app.mWindowWidth);
    const float height = static_cast<float>(app.mWindowHeight);
    // Two pixels per bin make the plot 512 wide, with a margin of 10 at the right.
    const float x0 = width - 512.0f - 10.0f;

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -10.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);

    glColor3f(0.3f, 0.3f, 0.4f);
    glBegin(GL_QUADS);
    glVertex2f(x0 - 2.0f, 8.0f);
    glVertex2f(x0 + 514.0f, 8.0f);
    glVertex2f(x0 + 514.0f, 162.0f);
    glVertex2f(x0 - 2.0f, 162.0f);
    glEnd();

    glLineWidth(1.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_LINES);
    glVertex2f(x0, 10.0f);
    glVertex2f(x0 + 512.0f, 10.0f);
    glEnd();

    // An empty set draws flat bars and levels rather than dividing by zero.
    const float barScale = maxBin > 0.0f ? 150.0f / maxBin : 0.0f;
    glColor3f(0.6f, 0.6f, 1.0f);
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i < kBins; ++i) {
        const float x = x0 + 2.0f * i;
        glVertex2f(x, 10.0f);
        glVertex2f(x, 10.0f + bins[i] * barScale);
    }
    glEnd();

    const float levelScale = sum != 0.0f ? 150.0f / sum : 0.0f;
    glLineWidth(2.0f);
    glColor3f(0.2f, 0.2f, 0.2f);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < kBins; ++i) glVertex2f(x0 + 2.0f * i, 10.0f + levels[i] * levelScale);
    glEnd();

    if (count > 0) {
        const float x = x0 + 512.0f * sum / static_cast<float>(count);
        glColor3f(0.7f, 0.2f, 0.2f);
        glBegin(GL_LINES);
        glVertex2f(x, 10.0f);
        glVertex2f(x, 160.0f);
        glEnd();
    }
    glLineWidth(1.0f);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
