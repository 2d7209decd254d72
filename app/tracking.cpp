// The per-frame update: camera frames in, tracking and travel.
#include "ofGraphics.h"
#include "testApp.h"

void testApp::update() {
    ofBackground(100, 100, 100);
    kinect.update();
}
