// The monitor window: the four camera panels, the blobs, the body circle with the motion dot
// and the seven status lines. Reads the members only and takes no lock: everything it shows
// is written on the main thread.
#include <cmath>
#include <cstdio>

#include "ofAppRunner.h"
#include "ofGraphics.h"
#include "ofMath.h"
#include "ofUtils.h"
#include "testApp.h"

namespace {
constexpr float kPanelWidth = 400, kPanelHeight = 300;
constexpr float kLeftX = 10, kRightX = 420, kTopY = 10, kBottomY = 320;
// The centre of the top-left panel, where the body centroid's panel units start.
constexpr float kCentreX = 210, kCentreY = 160;
constexpr float kDotRadius = 10;
constexpr float kTextX = 20, kTextY = 640;

void appendInt(std::string& text, int value) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%d", value);
    text.append(digits, static_cast<size_t>(n));
}
}  // namespace

void testApp::writeMonitorText(std::string& text, float frameRate) const {
    text.clear();
    text += "Vitesse: ";
    text += ofToString(speedKmh, 3);
    text += " Km/h,  ";
    // General notation, six significant digits: 60 shows as 60 and 62.5 as 62.5.
    char rate[32];
    const int n = std::snprintf(rate, sizeof rate, "%g", static_cast<double>(frameRate));
    text.append(rate, static_cast<size_t>(n));
    text += "fps:\npress (1) et (4) pour changer la sensibilite du mouvement :";
    appendInt(text, sensitivity);
    text += "\npress (j) et (k) pour changer FacteurVitesse :";
    appendInt(text, speedFactor);
    // Labelled as the centroid, but the motion vector is what the operator reads here.
    text += "\ncentroid ";
    text += ofToString(motion.x, 0);
    text += ":";
    text += ofToString(motion.y, 0);
    text += "\nLimite proche    :";
    appendInt(text, nearLimit);
    text += " (press: + -)\nLimite lointaine :";
    appendInt(text, farLimit);
    text += " (press: < >)\npresse HAUT et BAS pour orienter la camera: ";
    appendInt(text, cameraTilt);
    text += " degrees";
}

void testApp::draw() {
    // 1. White: panels show their images unaltered.
    ofSetColor(255, 255, 255);
    // 2.-5. The four panels.
    kinect.drawDepthImage(kRightX, kBottomY, kPanelWidth, kPanelHeight);
    kinect.draw(kRightX, kTopY, kPanelWidth, kPanelHeight);
    bandMask.draw(kLeftX, kBottomY, kPanelWidth, kPanelHeight);
    movementImage.draw(kLeftX, kTopY, kPanelWidth, kPanelHeight);
    // 6.-7. Both blob lists over the movement panel: the body is seen beside what moves.
    movementFinder.draw(kLeftX, kTopY, kPanelWidth, kPanelHeight);
    bodyFinder.draw(kLeftX, kTopY, kPanelWidth, kPanelHeight);
    // 8.-9. The body circle, as wide as the motion is long, cut to whole pixels. trunc rather
    // than a cast to int: a motion from extreme settings may not fit an int.
    ofSetColor(20, 210, 5);
    ofNoFill();
    const float radius =
        std::trunc(ofDist(bodyCentroid.x, bodyCentroid.y, bodyCentroid.x + motion.x, bodyCentroid.y + motion.y));
    const float circleX = kCentreX + bodyCentroid.x, circleY = kCentreY + bodyCentroid.y;
    ofCircle(circleX, circleY, radius);
    // 10. The dot at the motion's tip, not cut: it lies on the circle or just outside it.
    ofFill();
    ofCircle(circleX + motion.x, circleY + motion.y, kDotRadius);
    // 11.-12. The status lines. Built in a buffer that keeps its storage from frame to frame;
    // draw runs on the main thread only.
    ofSetColor(255, 255, 255);
    static std::string text;
    writeMonitorText(text, ofGetFrameRate());
    ofDrawBitmapString(text, kTextX, kTextY);
}
