// The kit's drawing state: the background colour the runner clears with and the current
// drawing colour. Drawing primitives come on top of these.
#pragma once

#include "ofTypes.h"

// The colour the runner clears the window with before each draw; components 0 to 255.
void ofBackground(int r, int g, int b);
// What the runner clears with; black until set.
ofColor ofGetBackground();

// The current drawing colour, also made GL's current colour; components 0 to 255.
void ofSetColor(int r, int g, int b);
void ofSetColor(int r, int g, int b, int a);
