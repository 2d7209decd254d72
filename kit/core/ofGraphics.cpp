// The kit's drawing state over OpenGL.
#include "ofGraphics.h"

#include <GL/gl.h>

#include "ofMath.h"

namespace {
ofColor background{0, 0, 0, 255};
ofColor current{255, 255, 255, 255};

float clampComponent(int value) { return ofClamp(static_cast<float>(value), 0, 255); }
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
    current.r = clampComponent(r);
    current.g = clampComponent(g);
    current.b = clampComponent(b);
    current.a = clampComponent(a);
    glColor4f(current.r / 255.0f, current.g / 255.0f, current.b / 255.0f, current.a / 255.0f);
}
