// Start-up, preset jumps and the end of the run.
#include <Poco/Delegate.h>

#include "ofAppRunner.h"
#include "testApp.h"

namespace {
struct Preset {
    float longitude, latitude, heading, tilt;
};
// 0 home, 1 Tokyo, 2 New York, 3 Sao Paulo; altitude and roll are 0 in every preset.
constexpr Preset kPresets[] = {
    {kHomeLongitude, kHomeLatitude, -107.33149f, 74.17237f},
    {139.81747f, 35.63279f, -51.78052f, 83.0f},
    {-74.04261f, 40.690147f, 53.69631f, 83.0f},
    {-46.75824f, -23.52389f, 101.70837f, 83.0f},
};
}  // namespace

void testApp::setup() {
    // 1. Window: the size the monitor layout is drawn for.
    ofSetWindowShape(830, 750);

    // 2. Camera: colour mode with textures; without a device the program runs on, standing still.
    kinect.init(false, true);
    kinect.open();

    // 3. Images: all five black, so the first tracked frame differs from an empty mask.
    allocateImages();

    // 4. Masking defaults.
    setMaskingDefaults();

    // 5. Frame rate.
    ofSetFrameRate(60);

    // 6. Tilt.
    cameraTilt = 0;
    kinect.setTiltAngle(0);

    // 7. Files: read once; the server thread reads them afterwards without a lock.
    startFile = readWholeFile("data/Tavik.kml");
    viewTemplate = readWholeFile("data/refresh.kml");

    // 8. Travel defaults.
    setTravelDefaults();

    // 9. Settings: after the defaults, so the file wins; a camera tilt read here is not sent.
    loadPreferences();

    // 10. Presets: appended after the settings, which never touch them.
    for (const Preset& p : kPresets) {
        presetPositions.push_back(ofPoint(p.longitude, p.latitude, 0));
        presetViews.push_back(ofPoint(p.heading, p.tilt, 0));
    }

    // 11. Traveller on the home place.
    goToPreset(0);

    // 12. Server last: everything the request handler reads is in place before its thread exists.
    server = ofxHTTPServer::getServer();
    server->setCallbackExtension("kml");
    server->getEvent += Poco::Delegate<testApp, ofxHTTPServerResponse, false>(this, &testApp::handleViewRequest);
    server->start(kViewPort);
}

void testApp::allocateImages() {
    for (ofxCvGrayscaleImage* image : {&bandMask, &movementImage, &previousMask, &nearCopy, &farCopy})
        image->allocate(kFrameWidth, kFrameHeight);
}

void testApp::setMaskingDefaults() {
    nearLimit = 230;
    farLimit = 70;
    useOpenCvMask = true;
    sensitivity = 80;
}

void testApp::setTravelDefaults() {
    smoothedArea = 0;
    speedKmh = 0;
    lastStepTime = 0;
    minAltitude = 7;
    maxAltitude = 8000;
    speedFactor = 30;
    altitudeGainDivisor = 1500000;
    tiltAltitudeScale = 5000;
}

void testApp::goToPreset(int i) {
    std::lock_guard<std::mutex> hold(appLock);
    position = presetPositions[i];
    view = presetViews[i];
}

void testApp::exit() {
    // No lock here: the server's thread may be waiting for it while we join that thread.
    // 1. The worker sends a pending tilt once more before it ends.
    kinect.setTiltAngle(0);
    // 2. Worker stopped and joined.
    kinect.close();
    // 3. Daemon stopped and its thread joined: no request handler runs after this. The server
    // outlives this object, so it must not keep calling it, should it be started again.
    if (server) {
        server->stop();
        server->getEvent -= Poco::Delegate<testApp, ofxHTTPServerResponse, false>(this, &testApp::handleViewRequest);
    }
}
