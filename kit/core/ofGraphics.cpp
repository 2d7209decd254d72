// The kit's drawing over OpenGL. The bitmap text takes its glyph shapes from freeglut's
// built-in 8 by 13 font; where they land is this file's own geometry.
#include "ofGraphics.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cmath>
#include <vector>

#include "ofMath.h"

namespace {
constexpr int kCircleSegments = 22;
constexpr int kGlyphAdvance = 8;
constexpr float kLineHeight = 13.6f;
constexpr unsigned char kFirstDrawnCode = 32;
constexpr unsigned char kLastDrawnCode = 127;

ofColor background{0, 0, 0, 255};
ofStyle current;
// Grows to the deepest nesting once and is reused from then on.
std::vector<ofStyle> savedStyles;

float clampComponent(int value) { return ofClamp(static_cast<float>(value), 0, 255); }

void applyColor(const ofColor& c) { glColor4f(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

// The corners of a circle of radius 1, worked out once.
struct UnitCircle {
    float x[kCircleSegments], y[kCircleSegments];
    UnitCircle() {
        for (int i = 0; i < kCircleSegments; ++i) {
            const double angle = 2 * M_PI * i / kCircleSegments;
            x[i] = static_cast<float>(std::cos(angle));
            y[i] = static_cast<float>(std::sin(angle));
        }
    }
};

// Moves the raster position to a whole window pixel (GL's window coordinates, y up). Going
// through the viewport's corner keeps the position valid wherever it lands, so text that
// starts outside the window still shows its visible part.
void moveRasterTo(double windowX, double windowY) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Latches the current colour as the colour of the text, too.
    glRasterPos2f(-1, -1);
    glBitmap(0, 0, 0, 0, static_cast<GLfloat>(windowX - viewport[0]), static_cast<GLfloat>(windowY - viewport[1]),
             nullptr);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}
}  // namespace

void ofBackground(int r, int g, int b) {
    background.r = clampComponent(r);
    background.g = clampComponent(g);
    background.b = clampComponent(b);
    background.a = 255;
}

ofColor ofGetBackground() { return background; }

void ofSetColor(int r, int g, int b) { ofSetColor(r, g, b, 255); }

void ofSetColor(int r, int g, int b, int a) {
    current.color.r = clampComponent(r);
    current.color.g = clampComponent(g);
    current.color.b = clampComponent(b);
    current.color.a = clampComponent(a);
    applyColor(current.color);
}

void ofFill() { current.fill = true; }

void ofNoFill() { current.fill = false; }

ofStyle ofGetStyle() { return current; }

void ofPushStyle() { savedStyles.push_back(current); }

void ofPopStyle() {
    if (savedStyles.empty()) return;
    current = savedStyles.back();
    savedStyles.pop_back();
    applyColor(current.color);
}

void ofCircle(float x, float y, float radius) {
    static const UnitCircle unit;
    glBegin(current.fill ? GL_POLYGON : GL_LINE_LOOP);
    for (int i = 0; i < kCircleSegments; ++i) glVertex2f(x + radius * unit.x[i], y + radius * unit.y[i]);
    glEnd();
}

void ofRect(float x, float y, float w, float h) {
    glBegin(current.fill ? GL_QUADS : GL_LINE_LOOP);
    glVertex2f(x, y);
    glVertex2f(x + w, y);
    glVertex2f(x + w, y + h);
    glVertex2f(x, y + h);
    glEnd();
}

void ofLineStrip(const ofPoint* points, int count) {
    if (!points || count < 2) return;
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < count; ++i) glVertex2f(points[i].x, points[i].y);
    glEnd();
}

void ofPushMatrix() { glPushMatrix(); }

void ofPopMatrix() { glPopMatrix(); }

void ofTranslate(float x, float y) { glTranslatef(x, y, 0); }

void ofScale(float scaleX, float scaleY) { glScalef(scaleX, scaleY, 1); }

void ofDrawBitmapString(const std::string& text, float x, float y) {
    // freeglut ends the process when its font is used before it started; nothing to draw on then.
    if (text.empty() || !glutGet(GLUT_INIT_STATE)) return;
    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble startX = 0, startY = 0, depth = 0;
    if (gluProject(x, y, 0, modelview, projection, viewport, &startX, &startY, &depth) != GL_TRUE) return;
    // Whole pixels: a glyph's rows must not shift by one with the rounding of the projection.
    startX = std::floor(startX + 0.5);
    startY = std::floor(startY + 0.5);
    moveRasterTo(startX, startY);

    // The font's glyphs are 14 rows with their origin 3 rows above the bottom and advance 8.
    int lineOffset = 0;
    float lineSum = 0;
    int advanced = 0;
    for (const char ch : text) {
        const unsigned char code = static_cast<unsigned char>(ch);
        if (code == '\n') {
            lineSum += kLineHeight;
            const int nextOffset = static_cast<int>(lineSum);
            // Back to the line's start and down; window y grows upwards.
            glBitmap(0, 0, 0, 0, static_cast<GLfloat>(-advanced), static_cast<GLfloat>(lineOffset - nextOffset),
                     nullptr);
            lineOffset = nextOffset;
            advanced = 0;
        } else if (code >= kFirstDrawnCode && code <= kLastDrawnCode) {
            glutBitmapCharacter(GLUT_BITMAP_8_BY_13, code);
            advanced += kGlyphAdvance;
        }
    }
}
