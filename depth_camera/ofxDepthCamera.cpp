// The depth camera object: lifecycle, worker loop and tilt, then the frame exchange,
// accessors and drawing.
#include "ofxDepthCamera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "ofLog.h"
#include "ofUtils.h"

namespace {
constexpr size_t kRawDepthBytes = sizeof(uint16_t) * ofxDepthCamera::kPixels;
constexpr int kPassSleepMillis = 10;
}  // namespace

ofxDepthCamera* ofxDepthCamera::currentInstance = nullptr;
std::mutex ofxDepthCamera::instanceMutex;

// ---- Lifecycle ---------------------------------------------------------------------------

ofxDepthCamera::ofxDepthCamera() {
    // 1.-4. Bases, textures, accelerometer points and calibration, by their declarations.
    // 5.
    ofLog(OF_LOG_VERBOSE, "ofxDepthCamera: Creating ofxDepthCamera");
    // 6. The field defaults are their initialisers.
    // 7. The frame callbacks find the camera through this, not through the device.
    std::lock_guard<std::mutex> guard(instanceMutex);
    currentInstance = this;
}

ofxDepthCamera::~ofxDepthCamera() {
    // Another camera's worker may be delivering to this one: once the mutex is ours, no
    // callback is inside this object and none will find it, so it can go.
    {
        std::lock_guard<std::mutex> guard(instanceMutex);
        if (currentInstance == this) currentInstance = nullptr;
    }
    close();
    clear();
}

ofxDepthCamera* ofxDepthCamera::getCurrentInstance() {
    std::lock_guard<std::mutex> guard(instanceMutex);
    return currentInstance;
}

bool ofxDepthCamera::init(bool infrared, bool withTextures) {
    // 1.
    if (isThreadRunning()) {
        ofLog(OF_LOG_WARNING, "ofxDepthCamera: Do not call init while ofxDepthCamera is running!");
        return false;
    }
    // 2. Whatever an earlier init allocated goes first, so init may be repeated.
    clear();
    // 3.
    infraredMode = infrared;
    const int32_t bpp = infrared ? 1 : 3;
    // 4.
    calibration.init(bpp);
    // 5.
    useTextures = withTextures;
    // 6. Every buffer of the frame path is made here and nowhere else.
    const size_t colourSize = static_cast<size_t>(bpp) * kPixels;
    rawDepthFront = new uint16_t[kPixels]();
    colourFront = new unsigned char[colourSize]();
    uint16_t* depthBack = new uint16_t[kPixels]();
    unsigned char* videoBack = new unsigned char[colourSize]();
    // The back buffers and their size are what a callback reads, and a callback can reach
    // this object from another camera's worker, so they change under the lock. The size is also
    // read without it by this camera's own worker, which starts after init and which init
    // refuses to run beside.
    lock();
    bytesPerPixel = bpp;
    rawDepthBack = depthBack;
    colourBack = videoBack;
    unlock();
    // 7.
    if (useTextures) {
        depthTexture.allocate(kWidth, kHeight, GL_LUMINANCE);
        colourTexture.allocate(kWidth, kHeight, infraredMode ? GL_LUMINANCE : GL_RGB);
    }
    // 8. A null USB context lets the library set up its own.
    if (freenect_init(&freenectContext, nullptr) < 0) {
        freenectContext = nullptr;
        ofLog(OF_LOG_ERROR, "ofxDepthCamera: freenet_init failed");
        return false;
    }
    // 9.
    ofLog(OF_LOG_VERBOSE, "ofxDepthCamera: Inited");
    ofLog(OF_LOG_VERBOSE,
          "ofxDepthCamera: Number of Devices found: " + std::to_string(freenect_num_devices(freenectContext)));
    // 10.
    inited = true;
    return true;
}

bool ofxDepthCamera::open() {
    // 1.
    if (!inited) {
        ofLog(OF_LOG_WARNING, "ofxDepthCamera: Cannot open, init not called");
        return false;
    }
    // 2. The device, the callbacks and the worker stay as they are.
    if (isThreadRunning()) return false;
    // 3.
    if (freenect_num_devices(freenectContext) <= 0) {
        ofLog(OF_LOG_ERROR, "ofxDepthCamera: Did not find a device");
        return false;
    }
    // 4. Index 0: the first Kinect found.
    if (freenect_open_device(freenectContext, &freenectDevice, 0) < 0) {
        freenectDevice = nullptr;
        ofLog(OF_LOG_ERROR, "ofxDepthCamera: Could not open device");
        return false;
    }
    // 5.
    freenect_set_user(freenectDevice, this);
    freenect_set_depth_callback(freenectDevice, &ofxDepthCamera::grabDepthFrame);
    freenect_set_video_callback(freenectDevice, &ofxDepthCamera::grabRgbFrame);
    // 6. Blocking: a callback waits for update's conversion pass rather than dropping a frame.
    startThread(true, false);
    return true;
}

void ofxDepthCamera::close() {
    // 1. The worker sends a last pending tilt and closes the device before this returns.
    stopThread();
    // 2. A frame delivered before the stop is never consumed.
    frameWaiting.store(false);
}

void ofxDepthCamera::clear() {
    // 1.
    if (isThreadRunning()) {
        ofLog(OF_LOG_WARNING, "ofxDepthCamera: Do not call clear while ofxDepthCamera is running!");
        return;
    }
    // 2.
    if (freenectContext) {
        freenect_shutdown(freenectContext);
        freenectContext = nullptr;
    }
    // 3.
    releaseBuffers();
    // 4.
    depthTexture.clear();
    colourTexture.clear();
    // 5.
    calibration.clear();
    // 6.
    inited = false;
}

void ofxDepthCamera::releaseBuffers() {
    lock();
    uint16_t* depthBack = rawDepthBack;
    unsigned char* videoBack = colourBack;
    rawDepthBack = nullptr;
    colourBack = nullptr;
    unlock();
    delete[] depthBack;
    delete[] videoBack;
    delete[] rawDepthFront;
    rawDepthFront = nullptr;
    delete[] colourFront;
    colourFront = nullptr;
}

bool ofxDepthCamera::setTiltAngle(float degrees) {
    // 1.
    if (!inited) return false;
    // Not a number would pass the limits unchanged and reach the motor as garbage.
    if (std::isnan(degrees)) return false;
    // 2.
    const float limited = degrees < -kMaxTiltDegrees ? -kMaxTiltDegrees
                          : degrees > kMaxTiltDegrees ? kMaxTiltDegrees
                                                      : degrees;
    // 3. Several requests between two passes: the last one wins.
    lock();
    wantedTilt = limited;
    tiltPending = true;
    unlock();
    // 4. Sent by the running worker, or by the first pass of the next one.
    return true;
}

void ofxDepthCamera::setUseTextures(bool withTextures) { useTextures = withTextures; }

// ---- Worker ------------------------------------------------------------------------------

void ofxDepthCamera::sendPendingTilt() {
    // The flag is read under the lock too: the main thread writes it under the lock.
    lock();
    const bool pending = tiltPending;
    const float angle = wantedTilt;
    tiltPending = false;
    unlock();
    // Outside the lock: frames may be handed over inside this request, and their callbacks
    // take the lock themselves.
    if (pending) freenect_set_tilt_degs(freenectDevice, angle);
}

void ofxDepthCamera::threadedFunction() {
    // Every call here may hand frames to the callbacks on this thread, which take the lock:
    // the lock is never held across one of them.
    // 1.
    freenect_set_led(freenectDevice, LED_GREEN);
    // 2.
    freenect_set_video_mode(freenectDevice, freenect_find_video_mode(FREENECT_RESOLUTION_MEDIUM,
                                                                     infraredMode ? FREENECT_VIDEO_IR_8BIT
                                                                                  : FREENECT_VIDEO_RGB));
    // 3.
    freenect_set_depth_mode(freenectDevice, freenect_find_depth_mode(FREENECT_RESOLUTION_MEDIUM, FREENECT_DEPTH_11BIT));
    // 4.
    ofLog(OF_LOG_VERBOSE, "ofxDepthCamera: Connection opened");
    // 5.
    freenect_start_depth(freenectDevice);
    freenect_start_video(freenectDevice);
    // 6.
    while (isThreadRunning()) {
        sendPendingTilt();
        // Required on every pass: nothing else has the library process its USB events, so
        // this read is where finished frames are handed over. A failed read leaves the
        // previous state, which is read again below.
        freenect_update_tilt_state(freenectDevice);
        if (freenect_raw_tilt_state* state = freenect_get_tilt_state(freenectDevice)) {
            double x = 0, y = 0, z = 0;
            freenect_get_mks_accel(state, &x, &y, &z);
            const ofPoint raw(state->accelerometer_x, state->accelerometer_y, state->accelerometer_z);
            const ofPoint mks(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
            lock();
            rawAccel = raw;
            accelMks = mks;
            unlock();
        }
        ofSleepMillis(kPassSleepMillis);
    }
    // 7. A tilt asked just before or during close still reaches the motor.
    sendPendingTilt();
    // 8.
    freenect_stop_depth(freenectDevice);
    freenect_stop_video(freenectDevice);
    // 9.
    freenect_set_led(freenectDevice, LED_YELLOW);
    // 10.
    freenect_close_device(freenectDevice);
    freenectDevice = nullptr;
    // 11.
    ofLog(OF_LOG_VERBOSE, "ofxDepthCamera: Connection closed");
}

// ---- Frame exchange ----------------------------------------------------------------------

void ofxDepthCamera::grabDepthFrame(freenect_device*, void* depth, uint32_t) {
    // Held to the end, so the camera found cannot be destroyed under the copy.
    std::lock_guard<std::mutex> guard(instanceMutex);
    ofxDepthCamera* camera = currentInstance;
    if (!camera) return;
    // 1.-2.
    if (!camera->lock()) {
        ofLog(OF_LOG_WARNING, "ofxDepthCamera: grabDepthFrame unable to lock mutex");
        return;
    }
    // The last constructed camera may not be inited while another camera's device streams.
    if (camera->rawDepthBack) {
        // 3.-4.
        std::memcpy(camera->rawDepthBack, depth, kRawDepthBytes);
        camera->frameWaiting.store(true);
    }
    // 5.
    camera->unlock();
}

void ofxDepthCamera::grabRgbFrame(freenect_device* dev, void* video, uint32_t) {
    std::lock_guard<std::mutex> guard(instanceMutex);
    ofxDepthCamera* camera = currentInstance;
    if (!camera) return;
    // 1.-2.
    if (!camera->lock()) {
        ofLog(OF_LOG_ERROR, "ofxDepthCamera: grabRgbFrame unable to lock mutex");
        return;
    }
    if (camera->colourBack) {
        // 3. An 8-bit infrared frame has 488 rows; the first 480 are the ones kept. The frame
        // may come from another camera's device in the other video mode: its camera's buffer
        // size is what that device's frames hold at least, so no more than that is read.
        size_t bytes = camera->colourBytes();
        const auto* source = static_cast<const ofxDepthCamera*>(freenect_get_user(dev));
        if (source && source != camera) bytes = std::min(bytes, source->colourBytes());
        std::memcpy(camera->colourBack, video, bytes);
        // 4.
        camera->frameWaiting.store(true);
    }
    // 5.
    camera->unlock();
}

void ofxDepthCamera::update() {
    // 1.
    if (!inited) return;
    // 2. Read without the lock: most application frames find nothing waiting.
    if (!frameWaiting.load()) return;
    // 3.-4. A busy lock leaves the frame waiting for a later call.
    if (lock()) {
        calibration.convertDepthFrame(rawDepthBack);
        std::memcpy(rawDepthFront, rawDepthBack, kRawDepthBytes);
        std::memcpy(colourFront, colourBack, colourBytes());
        frameWaiting.store(false);
        unlock();
    }
    // 5. Outside the lock: the uploads read only the main thread's own images.
    if (useTextures) {
        depthTexture.loadData(calibration.getDepthImagePixels(), kWidth, kHeight, GL_LUMINANCE);
        colourTexture.loadData(colourFront, kWidth, kHeight, infraredMode ? GL_LUMINANCE : GL_RGB);
    }
}

bool ofxDepthCamera::isFrameCurrent() { return isThreadRunning() && !frameWaiting.load(); }

// ---- Accessors ---------------------------------------------------------------------------

unsigned char* ofxDepthCamera::getColourPixels() { return colourFront; }

uint16_t* ofxDepthCamera::getRawDepthPixels() { return rawDepthFront; }

unsigned char* ofxDepthCamera::getDepthImagePixels() { return calibration.getDepthImagePixels(); }

float* ofxDepthCamera::getDistancePixels() { return calibration.getDistancePixels(); }

unsigned char* ofxDepthCamera::getRegisteredColourPixels() {
    // Like the other images, none before init and after clear, rather than a pass over nothing.
    if (!colourFront) return nullptr;
    return calibration.getRegisteredColourPixels(colourFront);
}

// The distance and world-point lookups answer for themselves through the calibration, which
// gives 0 and the origin when it has no distance image.

float ofxDepthCamera::getDistanceAt(int x, int y) { return calibration.distanceAt(x, y); }

float ofxDepthCamera::getDistanceAt(const ofPoint& p) { return calibration.distanceAt(p); }

ofxVec3f ofxDepthCamera::getWorldPointAt(int x, int y) { return calibration.worldPointAt(x, y); }

ofColor ofxDepthCamera::colourAt(int x, int y) const {
    ofColor c;
    c.a = 255;
    // No image: black, as the zeroed image of an inited camera without a frame is.
    if (!colourFront) {
        c.r = c.g = c.b = 0;
        return c;
    }
    const int b = bytesPerPixel;
    // In infrared mode b is 1 and all three channels read the one intensity byte.
    const unsigned char* p = colourFront + (static_cast<size_t>(y) * kWidth + x) * b;
    c.r = p[0];
    c.g = p[(b - 1) / 2];
    c.b = p[b - 1];
    return c;
}

ofColor ofxDepthCamera::getColourAt(int x, int y) { return colourAt(x, y); }

ofColor ofxDepthCamera::getColourAt(const ofPoint& p) { return colourAt(static_cast<int>(p.x), static_cast<int>(p.y)); }

ofColor ofxDepthCamera::getRegisteredColourAt(int x, int y) {
    const ofxVec2f at = calibration.colourCoordinateAt(x, y);
    return colourAt(static_cast<int>(at.x), static_cast<int>(at.y));
}

ofColor ofxDepthCamera::getRegisteredColourAt(const ofPoint& p) {
    return getRegisteredColourAt(static_cast<int>(p.x), static_cast<int>(p.y));
}

ofPoint ofxDepthCamera::getRawAcceleration() {
    // Under the lock: the three components come from one reading.
    lock();
    const ofPoint copy = rawAccel;
    unlock();
    return copy;
}

ofPoint ofxDepthCamera::getMksAcceleration() {
    lock();
    const ofPoint copy = accelMks;
    unlock();
    return copy;
}

ofTexture& ofxDepthCamera::getDepthTextureReference() {
    if (!depthTexture.isAllocated())
        ofLog(OF_LOG_WARNING, "ofxDepthCamera: getDepthTextureReference - texture is not allocated");
    return depthTexture;
}

ofTexture& ofxDepthCamera::getTextureReference() {
    if (!colourTexture.isAllocated())
        ofLog(OF_LOG_WARNING, "ofxDepthCamera: getTextureReference - texture is not allocated");
    return colourTexture;
}

// ---- Drawing -----------------------------------------------------------------------------

void ofxDepthCamera::draw(float x, float y, float w, float h) {
    if (useTextures) colourTexture.draw(x, y, w, h);
}

void ofxDepthCamera::draw(float x, float y) { draw(x, y, kWidth, kHeight); }

void ofxDepthCamera::draw(const ofPoint& p) { draw(p.x, p.y); }

void ofxDepthCamera::draw(const ofRectangle& r) { draw(r.x, r.y, r.width, r.height); }

void ofxDepthCamera::drawDepthImage(float x, float y, float w, float h) {
    if (useTextures) depthTexture.draw(x, y, w, h);
}

void ofxDepthCamera::drawDepthImage(float x, float y) { drawDepthImage(x, y, kWidth, kHeight); }

void ofxDepthCamera::drawDepthImage(const ofPoint& p) { drawDepthImage(p.x, p.y, kWidth, kHeight); }

void ofxDepthCamera::drawDepthImage(const ofRectangle& r) { drawDepthImage(r.x, r.y, r.width, r.height); }
