// One whole tracked frame of the application (camera update with its conversion, band mask,
// both blob finders, difference, threshold, erosions, centroids, target, smoothing and the
// travel step) beside the bare sequence of the same OpenCV calls on buffers allocated once,
// plus the conversion, with the ratio of their median times and the heap allocations of each.
//
// The camera runs over the simulated Kinect (this binary's run path puts it before the
// driver) without textures. Every iteration times one of each, in alternating order, each
// after a depth frame has been handed to the camera's worker and has arrived (untimed): both
// meet the same idle time and worker activity, as the program does between its frames, and a
// change in a shared machine's load falls on both alike. Medians, since a frame preempted or
// slowed by waking threads moves them far less than a mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "SimulatedDevice.h"
#include "allocation_count.h"
#include "testApp.h"

namespace {
constexpr int kWidth = kFrameWidth;
constexpr int kHeight = kFrameHeight;
constexpr int kPixels = kWidth * kHeight;

// A room as the camera sees it, readings in raw units: the far wall and the floor out of the
// band, the floor nearest the camera inside it, a person inside it with noisy edges and an
// arm raised or lowered, holes without a reading, and a strip beyond the conversion's range.
std::vector<uint16_t> roomFrame(bool armRaised, unsigned seed) {
    std::vector<uint16_t> frame(kPixels);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-4, 4);
    std::bernoulli_distribution edge(0.5);
    auto inside = [](int x, int y, int x0, int y0, int x1, int y1) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            int raw = y < 380 ? 1000 : 1000 - (y - 380) / 2;  // wall, then floor coming nearer
            const bool trunk = inside(x, y, 270, 120, 370, 430) || inside(x, y, 295, 60, 345, 120);
            const bool arm = armRaised ? inside(x, y, 370, 40, 400, 200) : inside(x, y, 370, 130, 480, 160);
            const bool border = inside(x, y, 268, 58, 372, 432) && !inside(x, y, 272, 62, 368, 428);
            if (trunk || arm) raw = 850 + noise(rng);
            if (border && edge(rng)) raw = 1000;
            if ((x * 13 + y * 7) % 97 == 0) raw = 2047;
            if (x < 12) raw = 1200;
            frame[static_cast<size_t>(y) * kWidth + x] = static_cast<uint16_t>(raw);
        }
    }
    return frame;
}

const std::vector<uint16_t>& roomFrames(int i) {
    static const std::vector<uint16_t> frames[2] = {roomFrame(true, 1), roomFrame(false, 2)};
    return frames[i % 2];
}

// Frame times of one kind and the heap allocations made during them.
class FrameRecord {
public:
    explicit FrameRecord(size_t frames) { micros.reserve(frames); }
    template <typename Work>
    double time(Work&& work) {
        const long allocationsBefore = allocationCount();
        const Clock::time_point began = Clock::now();
        work();
        const double spent = std::chrono::duration<double, std::micro>(Clock::now() - began).count();
        allocated += allocationCount() - allocationsBefore;
        micros.push_back(spent);
        return spent;
    }
    double median() {
        if (micros.empty()) return 0;
        std::nth_element(micros.begin(), micros.begin() + static_cast<long>(micros.size() / 2), micros.end());
        return micros[micros.size() / 2];
    }
    double allocationsPerFrame() const { return micros.empty() ? 0 : static_cast<double>(allocated) / micros.size(); }

private:
    using Clock = std::chrono::steady_clock;
    std::vector<double> micros;
    long allocated = 0;
};

// The application as start-up leaves it for tracking and travel, its camera over the
// simulated Kinect without textures.
bool startApp(testApp& app) {
    app.kinect.init(false, false);
    if (!app.kinect.open()) return false;
    app.allocateImages();
    app.setMaskingDefaults();
    app.setTravelDefaults();
    app.position = ofPoint(kHomeLongitude, kHomeLatitude, 0);
    app.view = ofPoint(-107.33149f, 74.17237f, 0);
    return true;
}

// Hands frame to the camera's worker and returns once its callback has run.
bool deliverFrame(const fake_freenect_api* fake, const std::vector<uint16_t>& frame) {
    const int delivered = fake->count(FAKE_FREENECT_DEPTH_DELIVERED);
    fake->push_depth_frame(frame.data());
    return fake->wait_for_count(FAKE_FREENECT_DEPTH_DELIVERED, delivered + 1, 10000) != 0;
}

// The outline measures a blob record holds, for the n largest outlines within the limits.
struct BareFinder {
    cv::Mat copy;
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    std::vector<std::pair<double, int>> accepted;
    double sum = 0;

    void find(const cv::Mat& image, int minArea, int maxArea, size_t n, int mode) {
        image.copyTo(copy);
        cv::findContours(copy, contours, hierarchy, mode, cv::CHAIN_APPROX_SIMPLE);
        accepted.clear();
        for (size_t i = 0; i < contours.size(); ++i) {
            const double area = cv::contourArea(contours[i]);
            if (minArea < area && area < maxArea) accepted.emplace_back(-area, static_cast<int>(i));
        }
        n = std::min(n, accepted.size());
        std::partial_sort(accepted.begin(), accepted.begin() + static_cast<long>(n), accepted.end());
        for (size_t j = 0; j < n; ++j) {
            const std::vector<cv::Point>& outline = contours[static_cast<size_t>(accepted[j].second)];
            const cv::Moments m = cv::moments(outline);
            sum += cv::arcLength(outline, true) + cv::boundingRect(outline).area() + m.m10 / m.m00 + m.m01 / m.m00;
        }
    }
};

// The conversion and the OpenCV calls of a tracked frame, bare, on buffers made once.
struct BareSequence {
    BareSequence() { calibration.init(3); }
    ~BareSequence() { calibration.clear(); }

    void run(const uint16_t* raw) {
        calibration.convertDepthFrame(raw);
        std::memcpy(mask.data, calibration.getDepthImagePixels(), kPixels);
        mask.copyTo(farCopy);
        mask.copyTo(nearCopy);
        cv::threshold(nearCopy, nearCopy, 230, 255, cv::THRESH_BINARY_INV);
        cv::threshold(farCopy, farCopy, 70, 255, cv::THRESH_BINARY);
        cv::bitwise_and(nearCopy, farCopy, mask);
        bodies.find(mask, 100, 307200, 3, cv::RETR_EXTERNAL);
        cv::absdiff(previous, mask, movement);
        cv::threshold(movement, movement, 80, 255, cv::THRESH_BINARY);
        mask.copyTo(previous);
        cv::erode(movement, movement, cv::Mat());
        cv::erode(movement, movement, cv::Mat());
        movements.find(movement, 100, 153600, 20, cv::RETR_CCOMP);
    }

    ofxDepthCameraCalibration calibration;
    cv::Mat mask = cv::Mat(kHeight, kWidth, CV_8UC1, cv::Scalar(0)), previous = mask.clone(), movement = mask.clone(),
            nearCopy = mask.clone(), farCopy = mask.clone();
    BareFinder bodies, movements;
};

constexpr int kFramesPerRepetition = 400;

void BM_TrackedFrameAgainstBareOpenCv(benchmark::State& state) {
    const fake_freenect_api* fake = findSimulatedDevice();
    if (!fake) {
        state.SkipWithError("the real libfreenect was loaded instead of the simulated one");
        return;
    }
    fake->reset();
    fake->set_device_count(1);
    testApp app;
    if (!startApp(app)) {
        state.SkipWithError("the simulated camera did not open");
        return;
    }
    BareSequence bare;
    FrameRecord tracked(kFramesPerRepetition), baseline(kFramesPerRepetition);
    int frame = 0;
    for (auto _ : state) {
        const std::vector<uint16_t>& raw = roomFrames(frame);
        double spent = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if (!deliverFrame(fake, raw)) {
                state.SkipWithError("no frame was delivered");
                return;
            }
            if ((turn + frame) % 2 == 0) {
                spent = tracked.time([&] { app.update(); });
            } else {
                baseline.time([&] { bare.run(raw.data()); });
            }
        }
        state.SetIterationTime(spent / 1e6);
        ++frame;
    }
    benchmark::DoNotOptimize(app.position);
    benchmark::DoNotOptimize(bare.bodies.sum + bare.movements.sum);
    const double trackedMedian = tracked.median(), baselineMedian = baseline.median();
    state.counters["frame_us"] = trackedMedian;
    state.counters["bare_us"] = baselineMedian;
    state.counters["ratio"] = baselineMedian > 0 ? trackedMedian / baselineMedian : 0;
    state.counters["frame_allocs"] = tracked.allocationsPerFrame();
    state.counters["bare_allocs"] = baseline.allocationsPerFrame();
    state.counters["bodies"] = app.bodyFinder.nBlobs;
    state.counters["movements"] = app.movementFinder.nBlobs;
    app.kinect.close();
}
}  // namespace

// The iteration's time is the tracked frame's; the counters hold both medians and their ratio.
BENCHMARK(BM_TrackedFrameAgainstBareOpenCv)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(kFramesPerRepetition)
    ->Repetitions(5);

BENCHMARK_MAIN();
