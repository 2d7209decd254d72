// A simulated Kinect behind libfreenect's own interface, built as libfreenect.so.0.5 so that a
// program linked against the real driver loads it instead through LD_LIBRARY_PATH.
//
// Like the device seen through libfreenect, it has no thread of its own: frames are handed to
// the depth and video callbacks on the calling thread, from inside the synchronous calls
// (tilt-state read, LED, tilt, stream start and stop), while the stream is started.
//
// Tests drive it through fake_freenect_control.h. A whole program is driven by a scenario
// file named by the environment variable FAKE_FREENECT_SCENARIO, read at each freenect_init.
// Without it there is no device at all ("no camera"). The scenario is one directive a line;
// "#" starts a comment; numbers are decimal:
//
//   devices N          Kinects found (default 1 once a scenario is given; 0: no camera)
//   depth RAW          raw reading of every pixel, 0..2047 (default 2047: no reading)
//   rect X Y W H RAW   a rectangle of RAW readings over the background; several may be
//                      given, each drawn over the ones before it
//   move DX DY         the rectangle just before moves DX, DY pixels a frame, bouncing off
//                      the frame's edges
//   still N            the scene stops after N moves: from depth frame N on (the first is
//                      frame 0) every rectangle keeps the place it had in frame N
//   video R G B        uniform colour frames (infrared frames take R) (default 128 128 128)
//   accel X Y Z        accelerometer counts, 819 to one g (default 0 819 0: upright)
//   period MS          milliseconds between scene frames (default 33)
//   vanish N           the Kinect is unplugged after N depth frames: from then on no frame
//                      comes, every call on an open device fails (closing it still frees
//                      it, as the driver does) and no device is found or opened
//
// When the environment variable FAKE_FREENECT_REPORT names a file, read at each freenect_init
// like the scenario, the simulation keeps there a report of what it has done, one
// "name value" a line: depth_frames and video_frames delivered so far, open_devices,
// live_contexts, and vanished (0 or 1). It is written whole and renamed into place, so a
// reader never sees half of it, at each init, shutdown, open, close, stream start and stop,
// on the first depth frame after a depth start, every 30th depth frame, and on vanishing.
//
// Scene frames of both streams are made when at least a period has passed since the last,
// checked at each synchronous call, so a camera that polls its tilt state every 10 ms gets
// about 30 frames a second.
#include <libfreenect.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "fake_freenect_control.h"

namespace {
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kInfraredHeight = 488;
constexpr int kDepthWords = kWidth * kHeight;
constexpr double kGravity = 9.80665;
constexpr int kHoldLimitMillis = 10000;
// Depth frames between two reports: about one a second, so reporting costs the worker nothing.
constexpr int kReportEveryFrames = 30;

using Clock = std::chrono::steady_clock;

struct Scene {
    bool active = false;
    uint16_t background = 2047;
    struct Rect {
        int x = 0, y = 0, w = 0, h = 0;
        uint16_t raw = 0;
        int moveX = 0, moveY = 0;
    };
    std::vector<Rect> rects;
    long stillFrom = -1;  // none
    long vanishAfter = -1;  // never
    uint8_t colour[3] = {128, 128, 128};
    int periodMillis = 33;
    long depthIndex = 0;
    Clock::time_point lastDepthFrame;
    Clock::time_point lastVideoFrame;
};

struct State {
    std::mutex mutex;
    std::condition_variable changed;

    int deviceCount = 0;
    int initResult = 0;
    int openResult = 0;
    int tiltStateResult = 0;
    int16_t accel[3] = {0, 0, 0};
    bool hold = false;

    std::deque<std::vector<uint16_t>> depthQueue;
    std::deque<std::vector<uint8_t>> videoQueue;
    Scene scene;

    int counts[FAKE_FREENECT_EVENT_COUNT] = {};
    std::vector<std::string> log;
    double lastTilt = 0;
    int openDevices = 0;
    int liveContexts = 0;

    // The report file and its temporary twin, empty when no report is asked for.
    std::string reportPath;
    std::string reportScratch;
    bool reportNextDepth = false;
};

// Never destroyed: a program's exit handlers may still shut the device down after the
// static destructors of this library would have run, as they can with the real driver.
State& state() {
    static State* s = new State;
    return *s;
}

// Called with the mutex held.
void record(State& s, const std::string& line) {
    // A streaming camera reads its tilt state a hundred times a second: one line for a run.
    if (line == "tilt_state" && !s.log.empty() && s.log.back() == line) return;
    s.log.push_back(line);
}

void bump(State& s, fake_freenect_event event) {
    ++s.counts[event];
    s.changed.notify_all();
}

// Called with the mutex held: the unplugged Kinect of the scenario's "vanish".
bool vanished(const State& s) {
    return s.scene.active && s.scene.vanishAfter >= 0 && s.scene.depthIndex >= s.scene.vanishAfter;
}

// Called with the mutex held. A few hundred bytes written a few times a second at most.
void writeReportLocked(const State& s) {
    if (s.reportPath.empty()) return;
    char text[256];
    const int length = std::snprintf(text, sizeof text,
                                     "depth_frames %d\nvideo_frames %d\nopen_devices %d\n"
                                     "live_contexts %d\nvanished %d\n",
                                     s.counts[FAKE_FREENECT_DEPTH_DELIVERED], s.counts[FAKE_FREENECT_VIDEO_DELIVERED],
                                     s.openDevices, s.liveContexts, vanished(s) ? 1 : 0);
    std::FILE* file = std::fopen(s.reportScratch.c_str(), "w");
    if (!file) return;
    const bool written = std::fwrite(text, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
    if (std::fclose(file) == 0 && written) std::rename(s.reportScratch.c_str(), s.reportPath.c_str());
}

const char* videoFormatName(freenect_video_format f) {
    switch (f) {
        case FREENECT_VIDEO_RGB: return "RGB";
        case FREENECT_VIDEO_IR_8BIT: return "IR_8BIT";
        default: return "OTHER";
    }
}

const char* resolutionName(freenect_resolution r) {
    switch (r) {
        case FREENECT_RESOLUTION_LOW: return "LOW";
        case FREENECT_RESOLUTION_MEDIUM: return "MEDIUM";
        case FREENECT_RESOLUTION_HIGH: return "HIGH";
        default: return "OTHER";
    }
}

// Keeps p within 0..range, reflected at both ends, for the scene's bouncing rectangle.
int bounce(long p, int range) {
    if (range <= 0) return 0;
    const long period = 2L * range;
    long m = p % period;
    if (m < 0) m += period;
    return static_cast<int>(m <= range ? m : period - m);
}

void resetLocked(State& s) {
    s.deviceCount = 0;
    s.initResult = 0;
    s.openResult = 0;
    s.tiltStateResult = 0;
    s.accel[0] = s.accel[1] = s.accel[2] = 0;
    s.hold = false;
    s.depthQueue.clear();
    s.videoQueue.clear();
    s.scene = Scene();
    std::fill(std::begin(s.counts), std::end(s.counts), 0);
    s.log.clear();
    s.lastTilt = 0;
    s.changed.notify_all();
}

// Returns 0, or the number of the first line not understood.
int loadScenarioLocked(State& s, const std::string& text) {
    Scene scene;
    scene.active = true;
    int devices = 1;
    int16_t accel[3] = {0, 819, 0};
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    int firstBad = 0;
    while (std::getline(lines, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string directive;
        if (!(words >> directive)) continue;
        bool ok = true;
        if (directive == "devices") {
            ok = static_cast<bool>(words >> devices);
        } else if (directive == "depth") {
            int raw = 0;
            ok = static_cast<bool>(words >> raw) && raw >= 0 && raw <= 2047;
            if (ok) scene.background = static_cast<uint16_t>(raw);
        } else if (directive == "rect") {
            Scene::Rect r;
            int raw = 0;
            ok = static_cast<bool>(words >> r.x >> r.y >> r.w >> r.h >> raw) && raw >= 0 && raw <= 2047 && r.w >= 0 &&
                 r.h >= 0;
            if (ok) {
                r.raw = static_cast<uint16_t>(raw);
                scene.rects.push_back(r);
            }
        } else if (directive == "move") {
            int dx = 0, dy = 0;
            ok = static_cast<bool>(words >> dx >> dy) && !scene.rects.empty();
            if (ok) {
                scene.rects.back().moveX = dx;
                scene.rects.back().moveY = dy;
            }
        } else if (directive == "still") {
            ok = static_cast<bool>(words >> scene.stillFrom) && scene.stillFrom >= 0;
            if (!ok) scene.stillFrom = -1;
        } else if (directive == "video") {
            int r = 0, g = 0, b = 0;
            ok = static_cast<bool>(words >> r >> g >> b);
            scene.colour[0] = static_cast<uint8_t>(std::clamp(r, 0, 255));
            scene.colour[1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
            scene.colour[2] = static_cast<uint8_t>(std::clamp(b, 0, 255));
        } else if (directive == "accel") {
            int x = 0, y = 0, z = 0;
            ok = static_cast<bool>(words >> x >> y >> z);
            accel[0] = static_cast<int16_t>(x);
            accel[1] = static_cast<int16_t>(y);
            accel[2] = static_cast<int16_t>(z);
        } else if (directive == "period") {
            ok = static_cast<bool>(words >> scene.periodMillis) && scene.periodMillis >= 0;
        } else if (directive == "vanish") {
            ok = static_cast<bool>(words >> scene.vanishAfter) && scene.vanishAfter >= 0;
            if (!ok) scene.vanishAfter = -1;
        } else {
            ok = false;
        }
        if (!ok && firstBad == 0) firstBad = number;
    }
    s.scene = scene;
    // The first frame of each stream comes with the first call after the stream starts.
    s.scene.lastDepthFrame = s.scene.lastVideoFrame = Clock::now() - std::chrono::milliseconds(scene.periodMillis);
    s.deviceCount = devices;
    std::copy(std::begin(accel), std::end(accel), s.accel);
    return firstBad;
}

void loadScenarioFromEnvironment(State& s) {
    const char* report = std::getenv(FAKE_FREENECT_REPORT_VARIABLE);
    s.reportPath = report ? report : "";
    s.reportScratch = s.reportPath.empty() ? "" : s.reportPath + ".tmp";
    const char* path = std::getenv(FAKE_FREENECT_SCENARIO_VARIABLE);
    if (!path || !*path) return;
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "fake_freenect: cannot read the scenario file %s; no device\n", path);
        s.scene = Scene();
        s.deviceCount = 0;
        return;
    }
    std::stringstream text;
    text << file.rdbuf();
    if (const int bad = loadScenarioLocked(s, text.str()))
        std::fprintf(stderr, "fake_freenect: %s:%d: line not understood, skipped\n", path, bad);
}

freenect_frame_mode makeMode(freenect_resolution res, int format, int bytes, int width, int height, int bits,
                             bool valid) {
    freenect_frame_mode mode;
    std::memset(&mode, 0, sizeof mode);
    mode.reserved = (static_cast<uint32_t>(res) << 8) | static_cast<uint32_t>(format);
    mode.resolution = res;
    mode.dummy = format;
    mode.bytes = bytes;
    mode.width = static_cast<int16_t>(width);
    mode.height = static_cast<int16_t>(height);
    mode.data_bits_per_pixel = static_cast<int8_t>(bits);
    mode.framerate = 30;
    mode.is_valid = valid ? 1 : 0;
    return mode;
}
}  // namespace

struct _freenect_context {
    int openDevices = 0;
};

struct _freenect_device {
    freenect_context* context = nullptr;
    void* user = nullptr;
    freenect_depth_cb depthCallback = nullptr;
    freenect_video_cb videoCallback = nullptr;
    bool depthOn = false;
    bool videoOn = false;
    freenect_frame_mode videoMode = makeMode(FREENECT_RESOLUTION_MEDIUM, FREENECT_VIDEO_RGB, kWidth * kHeight * 3,
                                             kWidth, kHeight, 24, true);
    freenect_raw_tilt_state tiltState{};
    uint32_t timestamp = 0;
    // Handed to the callbacks; touched only by the thread that calls into this device.
    std::vector<uint16_t> depthFrame;
    std::vector<uint8_t> videoFrame;
};

namespace {
void renderSceneDepth(const Scene& scene, std::vector<uint16_t>& frame) {
    frame.assign(kDepthWords, scene.background);
    const long moves = scene.stillFrom >= 0 ? std::min(scene.depthIndex, scene.stillFrom) : scene.depthIndex;
    for (const Scene::Rect& r : scene.rects) {
        const int x0 = bounce(r.x + r.moveX * moves, kWidth - r.w);
        const int y0 = bounce(r.y + r.moveY * moves, kHeight - r.h);
        for (int y = y0; y < std::min(kHeight, y0 + r.h); ++y)
            std::fill(frame.begin() + y * kWidth + x0, frame.begin() + y * kWidth + std::min(kWidth, x0 + r.w), r.raw);
    }
}

void renderSceneVideo(const Scene& scene, const freenect_frame_mode& mode, std::vector<uint8_t>& frame) {
    frame.resize(static_cast<size_t>(mode.bytes));
    if (mode.video_format == FREENECT_VIDEO_RGB) {
        for (size_t i = 0; i + 2 < frame.size(); i += 3) std::memcpy(&frame[i], scene.colour, 3);
    } else {
        std::fill(frame.begin(), frame.end(), scene.colour[0]);
    }
}

// Hands every queued frame of the device's started streams to its callbacks, on this thread
// and without the simulation's lock, since the callbacks take locks of their own.
void deliver(freenect_device* dev) {
    State& s = state();
    // One scene frame of each stream a call at most, however short the period.
    bool sceneDepthDone = false, sceneVideoDone = false;
    bool unplugging = false;
    for (;;) {
        bool haveDepth = false, haveVideo = false;
        {
            std::lock_guard<std::mutex> guard(s.mutex);
            if (vanished(s)) return;
            Scene& scene = s.scene;
            const Clock::time_point now = Clock::now();
            const auto period = std::chrono::milliseconds(scene.periodMillis);
            if (dev->depthOn && dev->depthCallback) {
                if (!s.depthQueue.empty()) {
                    dev->depthFrame.swap(s.depthQueue.front());
                    s.depthQueue.pop_front();
                    haveDepth = true;
                } else if (scene.active && !sceneDepthDone && now - scene.lastDepthFrame >= period) {
                    renderSceneDepth(scene, dev->depthFrame);
                    ++scene.depthIndex;
                    scene.lastDepthFrame = now;
                    sceneDepthDone = haveDepth = true;
                    // This frame is the last: the Kinect goes once it has been handed over.
                    unplugging = vanished(s);
                }
            }
            if (dev->videoOn && dev->videoCallback) {
                if (!s.videoQueue.empty()) {
                    std::vector<uint8_t>& queued = s.videoQueue.front();
                    dev->videoFrame.assign(static_cast<size_t>(dev->videoMode.bytes), 0);
                    std::memcpy(dev->videoFrame.data(), queued.data(),
                                std::min(queued.size(), dev->videoFrame.size()));
                    s.videoQueue.pop_front();
                    haveVideo = true;
                } else if (scene.active && !sceneVideoDone && now - scene.lastVideoFrame >= period) {
                    renderSceneVideo(scene, dev->videoMode, dev->videoFrame);
                    scene.lastVideoFrame = now;
                    sceneVideoDone = haveVideo = true;
                }
            }
        }
        if (!haveDepth && !haveVideo) return;
        ++dev->timestamp;
        if (haveDepth) {
            dev->depthCallback(dev, dev->depthFrame.data(), dev->timestamp);
            std::lock_guard<std::mutex> guard(s.mutex);
            bump(s, FAKE_FREENECT_DEPTH_DELIVERED);
            const bool every = s.counts[FAKE_FREENECT_DEPTH_DELIVERED] % kReportEveryFrames == 0;
            if (s.reportNextDepth || unplugging || every) {
                s.reportNextDepth = false;
                writeReportLocked(s);
            }
        }
        if (haveVideo) {
            dev->videoCallback(dev, dev->videoFrame.data(), dev->timestamp);
            std::lock_guard<std::mutex> guard(s.mutex);
            bump(s, FAKE_FREENECT_VIDEO_DELIVERED);
        }
    }
}

// A synchronous request on the device: recorded and counted, then the frames that were
// waiting are handed over inside it.
int request(freenect_device* dev, const std::string& line, fake_freenect_event event) {
    if (!dev) return -1;
    {
        State& s = state();
        std::lock_guard<std::mutex> guard(s.mutex);
        record(s, line);
        bump(s, event);
        if (vanished(s)) return -1;
    }
    deliver(dev);
    return 0;
}

// ---- Control interface -------------------------------------------------------------------

void apiReset() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    resetLocked(s);
}

template <typename T>
void setLocked(T State::*field, T value) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.*field = value;
    s.changed.notify_all();
}

void apiSetDeviceCount(int count) { setLocked(&State::deviceCount, count); }
void apiSetInitResult(int result) { setLocked(&State::initResult, result); }
void apiSetOpenResult(int result) { setLocked(&State::openResult, result); }
void apiSetTiltStateResult(int result) { setLocked(&State::tiltStateResult, result); }
void apiHold(int hold) { setLocked(&State::hold, hold != 0); }

void apiSetAccelerometer(int16_t x, int16_t y, int16_t z) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.accel[0] = x;
    s.accel[1] = y;
    s.accel[2] = z;
}

void apiPushDepth(const uint16_t* depth) {
    std::vector<uint16_t> frame(depth, depth + kDepthWords);
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.depthQueue.push_back(std::move(frame));
}

void apiPushVideo(const uint8_t* video, int size) {
    std::vector<uint8_t> frame(video, video + std::max(size, 0));
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.videoQueue.push_back(std::move(frame));
}

int apiCount(fake_freenect_event event) {
    if (event < 0 || event >= FAKE_FREENECT_EVENT_COUNT) return 0;
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.counts[event];
}

int apiWaitForCount(fake_freenect_event event, int atLeast, int timeoutMillis) {
    if (event < 0 || event >= FAKE_FREENECT_EVENT_COUNT) return 0;
    State& s = state();
    std::unique_lock<std::mutex> guard(s.mutex);
    return s.changed.wait_for(guard, std::chrono::milliseconds(timeoutMillis),
                              [&] { return s.counts[event] >= atLeast; })
               ? 1
               : 0;
}

int apiCallLog(char* buffer, int size) {
    State& s = state();
    std::string text;
    {
        std::lock_guard<std::mutex> guard(s.mutex);
        for (const std::string& line : s.log) text += line + '\n';
    }
    if (buffer && size > 0) {
        const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int>(text.size());
}

double apiLastTilt() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.lastTilt;
}

int apiOpenDevices() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.openDevices;
}

int apiLiveContexts() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.liveContexts;
}

int apiLoadScenario(const char* text) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    return loadScenarioLocked(s, text ? text : "");
}

const fake_freenect_api kApi = {
    FAKE_FREENECT_API_VERSION,
    apiReset,
    apiSetDeviceCount,
    apiSetInitResult,
    apiSetOpenResult,
    apiSetTiltStateResult,
    apiSetAccelerometer,
    apiPushDepth,
    apiPushVideo,
    apiHold,
    apiCount,
    apiWaitForCount,
    apiCallLog,
    apiLastTilt,
    apiOpenDevices,
    apiLiveContexts,
    apiLoadScenario,
};
}  // namespace

extern "C" {

const fake_freenect_api* fake_freenect_get_api(void) { return &kApi; }

// ---- libfreenect -------------------------------------------------------------------------

int freenect_init(freenect_context** ctx, freenect_usb_context*) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    loadScenarioFromEnvironment(s);
    record(s, "init");
    bump(s, FAKE_FREENECT_INIT);
    if (!ctx) return -1;
    if (s.initResult < 0) return s.initResult;
    *ctx = new freenect_context;
    ++s.liveContexts;
    writeReportLocked(s);
    return 0;
}

int freenect_shutdown(freenect_context* ctx) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    record(s, "shutdown");
    bump(s, FAKE_FREENECT_SHUTDOWN);
    if (!ctx) return -1;
    // The real driver closes what is left open; here the devices would leak, so count them.
    s.openDevices -= ctx->openDevices;
    delete ctx;
    --s.liveContexts;
    writeReportLocked(s);
    return 0;
}

void freenect_set_log_level(freenect_context*, freenect_loglevel) {}

int freenect_num_devices(freenect_context* ctx) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    record(s, "num_devices");
    if (!ctx) return -1;
    return vanished(s) ? 0 : std::max(s.deviceCount, 0);
}

int freenect_open_device(freenect_context* ctx, freenect_device** dev, int index) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    record(s, "open " + std::to_string(index));
    if (!ctx || !dev || s.openResult < 0 || index < 0 || index >= s.deviceCount || vanished(s))
        return s.openResult < 0 ? s.openResult : -1;
    freenect_device* device = new freenect_device;
    device->context = ctx;
    ++ctx->openDevices;
    ++s.openDevices;
    *dev = device;
    bump(s, FAKE_FREENECT_OPEN);
    writeReportLocked(s);
    return 0;
}

int freenect_close_device(freenect_device* dev) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    record(s, "close");
    bump(s, FAKE_FREENECT_CLOSE);
    if (!dev) return -1;
    --dev->context->openDevices;
    --s.openDevices;
    delete dev;
    writeReportLocked(s);
    return vanished(s) ? -1 : 0;
}

void freenect_set_user(freenect_device* dev, void* user) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    record(s, "set_user");
    if (dev) dev->user = user;
}

void* freenect_get_user(freenect_device* dev) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    return dev ? dev->user : nullptr;
}

void freenect_set_depth_callback(freenect_device* dev, freenect_depth_cb cb) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    record(s, "depth_callback");
    if (dev) dev->depthCallback = cb;
}

void freenect_set_video_callback(freenect_device* dev, freenect_video_cb cb) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    record(s, "video_callback");
    if (dev) dev->videoCallback = cb;
}

freenect_frame_mode freenect_find_video_mode(freenect_resolution res, freenect_video_format fmt) {
    if (res == FREENECT_RESOLUTION_MEDIUM && fmt == FREENECT_VIDEO_RGB)
        return makeMode(res, fmt, kWidth * kHeight * 3, kWidth, kHeight, 24, true);
    if (res == FREENECT_RESOLUTION_MEDIUM && fmt == FREENECT_VIDEO_IR_8BIT)
        return makeMode(res, fmt, kWidth * kInfraredHeight, kWidth, kInfraredHeight, 8, true);
    return makeMode(res, fmt, 0, 0, 0, 0, false);
}

freenect_frame_mode freenect_find_depth_mode(freenect_resolution res, freenect_depth_format fmt) {
    if (res == FREENECT_RESOLUTION_MEDIUM && fmt == FREENECT_DEPTH_11BIT)
        return makeMode(res, fmt, kDepthWords * 2, kWidth, kHeight, 11, true);
    return makeMode(res, fmt, 0, 0, 0, 0, false);
}

int freenect_set_video_mode(freenect_device* dev, freenect_frame_mode mode) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    record(s, std::string("video_mode ") + (mode.is_valid ? videoFormatName(mode.video_format) : "INVALID") + " " +
                  resolutionName(mode.resolution));
    if (!dev || !mode.is_valid || dev->videoOn || vanished(s)) return -1;
    dev->videoMode = mode;
    return 0;
}

int freenect_set_depth_mode(freenect_device* dev, const freenect_frame_mode mode) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    const bool elevenBit = mode.is_valid && mode.depth_format == FREENECT_DEPTH_11BIT;
    record(s, std::string("depth_mode ") + (elevenBit ? "11BIT" : mode.is_valid ? "OTHER" : "INVALID") + " " +
                  resolutionName(mode.resolution));
    return dev && elevenBit && !dev->depthOn && !vanished(s) ? 0 : -1;
}

namespace {
// Starting hands over what is queued once the stream is on; stopping hands over the frames
// finished while the stream winds down, then turns it off.
int switchStream(freenect_device* dev, bool freenect_device::*stream, bool on, const char* name,
                 fake_freenect_event event) {
    if (!dev) return -1;
    if (!on) deliver(dev);
    {
        State& s = state();
        std::lock_guard<std::mutex> guard(s.mutex);
        record(s, name);
        bump(s, event);
        if (vanished(s)) return -1;
        dev->*stream = on;
        if (on && stream == &freenect_device::depthOn) s.reportNextDepth = true;
        writeReportLocked(s);
    }
    if (on) deliver(dev);
    return 0;
}
}  // namespace

int freenect_start_depth(freenect_device* dev) {
    return switchStream(dev, &freenect_device::depthOn, true, "start_depth", FAKE_FREENECT_START_DEPTH);
}

int freenect_start_video(freenect_device* dev) {
    return switchStream(dev, &freenect_device::videoOn, true, "start_video", FAKE_FREENECT_START_VIDEO);
}

int freenect_stop_depth(freenect_device* dev) {
    return switchStream(dev, &freenect_device::depthOn, false, "stop_depth", FAKE_FREENECT_STOP_DEPTH);
}

int freenect_stop_video(freenect_device* dev) {
    return switchStream(dev, &freenect_device::videoOn, false, "stop_video", FAKE_FREENECT_STOP_VIDEO);
}

int freenect_set_led(freenect_device* dev, freenect_led_options option) {
    return request(dev, "led " + std::to_string(static_cast<int>(option)), FAKE_FREENECT_LED);
}

int freenect_set_tilt_degs(freenect_device* dev, double angle) {
    if (!dev) return -1;
    {
        State& s = state();
        std::lock_guard<std::mutex> guard(s.mutex);
        char text[64];
        std::snprintf(text, sizeof text, "tilt %g", angle);
        record(s, text);
        bump(s, FAKE_FREENECT_TILT);
        if (vanished(s)) return -1;
        s.lastTilt = angle;
    }
    deliver(dev);
    return 0;
}

int freenect_update_tilt_state(freenect_device* dev) {
    if (!dev) return -1;
    State& s = state();
    int result = 0;
    {
        std::unique_lock<std::mutex> guard(s.mutex);
        record(s, "tilt_state");
        if (s.hold) {
            bump(s, FAKE_FREENECT_HELD_READ);
            if (!s.changed.wait_for(guard, std::chrono::milliseconds(kHoldLimitMillis), [&] { return !s.hold; }))
                std::fprintf(stderr, "fake_freenect: a tilt-state read was held for 10 s; going on\n");
        }
        result = vanished(s) ? -1 : s.tiltStateResult;
        if (result >= 0) {
            dev->tiltState.accelerometer_x = s.accel[0];
            dev->tiltState.accelerometer_y = s.accel[1];
            dev->tiltState.accelerometer_z = s.accel[2];
            dev->tiltState.tilt_angle = static_cast<int8_t>(s.lastTilt * 2);
            dev->tiltState.tilt_status = TILT_STATUS_STOPPED;
        }
    }
    deliver(dev);
    std::lock_guard<std::mutex> guard(s.mutex);
    bump(s, FAKE_FREENECT_TILT_STATE_READ);
    return result;
}

freenect_raw_tilt_state* freenect_get_tilt_state(freenect_device* dev) { return dev ? &dev->tiltState : nullptr; }

double freenect_get_tilt_degs(freenect_raw_tilt_state* state) { return state ? state->tilt_angle / 2.0 : 0; }

freenect_tilt_status_code freenect_get_tilt_status(freenect_raw_tilt_state* state) {
    return state ? state->tilt_status : TILT_STATUS_STOPPED;
}

void freenect_get_mks_accel(freenect_raw_tilt_state* state, double* x, double* y, double* z) {
    // As the driver does it: counts over counts per g, times standard gravity.
    *x = static_cast<double>(state->accelerometer_x) / FREENECT_COUNTS_PER_G * kGravity;
    *y = static_cast<double>(state->accelerometer_y) / FREENECT_COUNTS_PER_G * kGravity;
    *z = static_cast<double>(state->accelerometer_z) / FREENECT_COUNTS_PER_G * kGravity;
}

}  // extern "C"
