// The globe navigator: the application object the kit drives. Members are declared in their
// order of construction; the bodies live in one file per concern beside this one.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "ofBaseApp.h"
#include "ofTypes.h"
#include "ofxDepthCamera.h"
#include "ofxHTTPServer.h"
#include "ofxOpenCv.h"

// The home place of the installation: Brenac, in the Aude, France.
constexpr float kHomeLongitude = 2.1486f;
constexpr float kHomeLatitude = 42.9042f;

constexpr int kViewPort = 10000;
constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;

class testApp : public ofBaseApp {
public:
    // startup.cpp
    void setup() override;
    void exit() override;
    void goToPreset(int i);
    // Start-up's steps that set the compiled-in values, apart so that everything that builds
    // the application without a window starts from the very same values.
    void allocateImages();
    void setMaskingDefaults();
    void setTravelDefaults();

    // tracking.cpp
    void update() override;

    // travel.cpp: the last step of a tracked frame.
    void stepTravel();

    // monitor.cpp
    void draw() override;
    // The seven status lines, for the frame rate given and the members' values, written into
    // text (emptied first; its storage is reused).
    void writeMonitorText(std::string& text, float frameRate) const;

    // keys.cpp
    void onKeyPress(int key) override;

    // The mouse and the window size steer nothing.
    void onWindowResize(int, int) override {}
    void onMouseMove(int, int) override {}
    void onMouseDrag(int, int, int) override {}
    void onMousePress(int, int, int) override {}
    using ofBaseApp::onMouseRelease;
    void onMouseRelease(int, int, int) override {}

    // viewLink.cpp: runs on the HTTP server's thread.
    void handleViewRequest(ofxHTTPServerResponse& response);
    // The view text: the template cut at every run of "*", the seven values of position and
    // view between its first eight pieces. Touches no member, so it serves any template.
    static std::string buildViewText(const std::string& viewTemplate, const ofPoint& position, const ofPoint& view);

    // settings.cpp. Only a regular file, or a link to one, is read; anything else is reported
    // as a file that could not be opened.
    std::string readWholeFile(const char* path);
    void loadPreferences();
    // The settings text as loadPreferences takes it from the file: each applied entry echoed on
    // echo, each refused one reported on errors.
    void applyPreferences(const std::string& text, std::FILE* echo = stdout, std::FILE* errors = stderr);

    ofxDepthCamera kinect;
    ofxCvGrayscaleImage bandMask;
    ofxCvGrayscaleImage previousMask;
    ofxCvGrayscaleImage movementImage;
    ofxCvGrayscaleImage nearCopy;
    ofxCvGrayscaleImage farCopy;
    ofxCvContourFinder movementFinder;
    ofxCvContourFinder bodyFinder;
    ofPoint bodyCentroid;
    bool useOpenCvMask = false;
    int nearLimit = 0;
    int farLimit = 0;
    int sensitivity = 0;
    int cameraTilt = 0;
    ofxHTTPServer* server = nullptr;
    std::string viewTemplate;
    std::string startFile;
    ofPoint motion;
    int movingArea = 0;
    float smoothedArea = 0;
    float speedKmh = 0;
    std::vector<ofPoint> presetPositions;
    std::vector<ofPoint> presetViews;
    ofPoint position;
    ofPoint view;
    int lastStepTime = 0;
    int minAltitude = 0;
    int maxAltitude = 0;
    int speedFactor = 0;
    int altitudeGainDivisor = 0;
    int tiltAltitudeScale = 0;
    // Guards position, view and the two preset lists between the main thread and the server's.
    // Never held across a camera call, a kit call that can block, or another lock.
    std::mutex appLock;
};
