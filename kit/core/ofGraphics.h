// The kit's drawing over OpenGL: the background the runner clears with, the drawing style
// (colour and fill mode) with a save and restore, shapes, transforms and the bitmap text.
// Coordinates are the runner's window pixels: origin at the top left, y growing downwards.
#pragma once

#include <string>

#include "ofTypes.h"

// The colour the runner clears the window with before each draw; components 0 to 255.
void ofBackground(int r, int g, int b);
// What the runner clears with; black until set.
ofColor ofGetBackground();

// The current drawing colour, components clamped to 0..255, alpha 255 unless given. It
// applies to everything drawn afterwards, and tints textures (white shows them unaltered).
void ofSetColor(int r, int g, int b);
void ofSetColor(int r, int g, int b, int a);

// Shapes drawn afterwards are filled (the starting mode) or outlined.
void ofFill();
void ofNoFill();

// What ofPushStyle saves and ofPopStyle restores.
struct ofStyle {
    ofColor color;
    bool fill = true;
};
ofStyle ofGetStyle();
void ofPushStyle();
// Restores the style of the matching ofPushStyle; does nothing without one.
void ofPopStyle();

// A polygon of 22 segments around (x, y), its first corner on the right.
void ofCircle(float x, float y, float radius);
void ofRect(float x, float y, float w, float h);
// A line through the first count points, in their order; not closed.
void ofLineStrip(const ofPoint* points, int count);

// Save and restore the transform; translate and scale what is drawn afterwards.
void ofPushMatrix();
void ofPopMatrix();
void ofTranslate(float x, float y);
void ofScale(float scaleX, float scaleY);

// Fixed-width bitmap text in the current colour, the first line's baseline at (x, y) rounded
// to the nearest pixel. Each character advances 8 pixels; its glyph is 14 pixels high, 11
// above the baseline and 3 below. A line end starts the next line at x, 13.6 pixels further
// down (the offset summed as a float, its whole part applied). Only codes 32 to 127 are
// drawn; every other character is skipped without advancing.
void ofDrawBitmapString(const std::string& text, float x, float y);
