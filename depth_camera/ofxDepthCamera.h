// The Kinect depth camera: libfreenect context and device, a worker thread that streams,
// drives the tilt motor, the LED and the accelerometer, and the frame exchange with the main
// thread through back and front buffers under one mutex.
#pragma once

#include <libfreenect.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "ofTexture.h"
#include "ofTypes.h"
#include "ofxBase3DVideo.h"
#include "ofxDepthCameraCalibration.h"
#include "ofxThread.h"
#include "ofxVec3f.h"

// The thread base is not public: its mutex guards the back buffers, and no caller may hold it.
// A subclass reaches it and the frame callbacks, as the tests do to play the worker's part.
class ofxDepthCamera : public ofxBase3DVideo, protected ofxThread {
public:
    static constexpr int kWidth = ofxDepthCameraCalibration::kWidth;
    static constexpr int kHeight = ofxDepthCameraCalibration::kHeight;
    static constexpr int kPixels = ofxDepthCameraCalibration::kPixels;
    static constexpr float kMaxTiltDegrees = 30;

    // Becomes the camera that every device's frames are delivered to.
    ofxDepthCamera();
    // Stops frames reaching this camera first, waiting for a callback already in it, then
    // stops and joins a running worker and releases everything through clear().
    virtual ~ofxDepthCamera();

    ofxDepthCamera(const ofxDepthCamera&) = delete;
    ofxDepthCamera& operator=(const ofxDepthCamera&) = delete;

    // Lifecycle, main thread only. init and open return false when refused or failed.
    bool init(bool infrared = false, bool useTextures = true);
    bool open();
    void close() override;
    void clear();

    // Limited to -30..30 degrees and sent by the worker at its next pass; false before init.
    bool setTiltAngle(float degrees);
    // Stores the flag only: textures exist only after an init with textures on.
    void setUseTextures(bool useTextures) override;

    // Per frame, main thread: consumes a waiting frame, then uploads the textures.
    void update() override;
    // The worker runs and no delivered frame waits.
    bool isFrameCurrent() override;
    // The worker runs.
    bool isConnected() const { return isThreadRunning(); }

    // Images of the last consumed frame; null before init and after clear.
    unsigned char* getColourPixels() override;
    uint16_t* getRawDepthPixels();
    unsigned char* getDepthImagePixels() override;
    float* getDistancePixels() override;
    // Runs the registration pass over the colour image at each call; null when not inited.
    unsigned char* getRegisteredColourPixels() override;

    float frameWidth() override { return kWidth; }
    float frameHeight() override { return kHeight; }

    // No bounds test: 0 <= x <= 639 and 0 <= y <= 479. Before init and after clear they answer
    // as an inited camera without a frame does: distance 0, the origin, black.
    float getDistanceAt(int x, int y);
    float getDistanceAt(const ofPoint& p);
    ofxVec3f getWorldPointAt(int x, int y);
    ofColor getColourAt(int x, int y);
    ofColor getColourAt(const ofPoint& p);
    ofColor getRegisteredColourAt(int x, int y);
    ofColor getRegisteredColourAt(const ofPoint& p);

    // Copies of the last accelerometer reading: raw counts, and m/s^2.
    ofPoint getRawAcceleration();
    ofPoint getMksAcceleration();

    bool isNearWhite() const { return calibration.isNearWhite(); }
    // Takes effect at the next consumed frame.
    void setNearWhite(bool white) { calibration.setNearWhite(white); }
    ofxDepthCameraCalibration& getCalibration() { return calibration; }

    // Returned whether or not allocated; a warning first when not.
    ofTexture& getDepthTextureReference() override;
    ofTexture& getTextureReference() override;

    void draw(float x, float y, float w, float h) override;
    void draw(float x, float y) override;
    void draw(const ofPoint& p);
    void draw(const ofRectangle& r);
    void drawDepthImage(float x, float y, float w, float h);
    void drawDepthImage(float x, float y);
    void drawDepthImage(const ofPoint& p);
    void drawDepthImage(const ofRectangle& r);

    bool isInited() const { return inited; }
    bool isInfrared() const { return infraredMode; }
    int getBytesPerPixel() const { return bytesPerPixel; }
    bool getUseTextures() const { return useTextures; }

    // The object the frame callbacks deliver to: the one constructed last, while it lives.
    static ofxDepthCamera* getCurrentInstance();

protected:
    void threadedFunction() override;

    // libfreenect's frame callbacks, on the worker thread inside its libfreenect calls. They
    // deliver to the current camera, whichever camera's device the frame comes from.
    static void grabDepthFrame(freenect_device* dev, void* depth, uint32_t timestamp);
    static void grabRgbFrame(freenect_device* dev, void* video, uint32_t timestamp);

private:
    void sendPendingTilt();
    void releaseBuffers();
    size_t colourBytes() const { return static_cast<size_t>(bytesPerPixel) * kPixels; }
    ofColor colourAt(int x, int y) const;

    bool useTextures = true;
    ofTexture depthTexture;
    ofTexture colourTexture;
    bool inited = false;
    unsigned char* colourFront = nullptr;
    uint16_t* rawDepthFront = nullptr;
    ofPoint rawAccel;
    ofPoint accelMks;
    float wantedTilt = 0;
    bool tiltPending = false;
    freenect_context* freenectContext = nullptr;
    freenect_device* freenectDevice = nullptr;
    uint16_t* rawDepthBack = nullptr;
    unsigned char* colourBack = nullptr;
    std::atomic<bool> frameWaiting{false};
    bool infraredMode = false;
    int32_t bytesPerPixel = 3;
    ofxDepthCameraCalibration calibration;

    // Written by constructors and destructors and read by the callbacks, all under
    // instanceMutex, which a callback holds until it is done with the camera it found.
    static ofxDepthCamera* currentInstance;
    static std::mutex instanceMutex;
};
