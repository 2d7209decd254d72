// Per-frame depth conversion against a memcpy of the same output bytes, in one binary so the
// ratio is measured on one machine in one run. Buffers live across iterations, as in the camera.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "ofxDepthCameraCalibration.h"

namespace {
using Calib = ofxDepthCameraCalibration;

// A scene as the camera sees it: mostly wall and floor, a person, out-of-range readings
// behind the pole of the formula, and holes without a reading.
std::vector<uint16_t> realisticFrame() {
    std::vector<uint16_t> frame(Calib::kPixels);
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> noise(-4, 4);
    for (int y = 0; y < Calib::kHeight; ++y) {
        for (int x = 0; x < Calib::kWidth; ++x) {
            int raw = 980 + y / 8 + noise(rng);                           // far wall and floor
            if (x > 250 && x < 390 && y > 60) raw = 820 + noise(rng);      // a person
            if ((x * 13 + y * 7) % 97 == 0) raw = 2047;                    // holes
            if (x < 12) raw = 1200 + noise(rng);                            // beyond the range
            if (y > 470 && x > 600) raw = 400;                              // very near
            frame[static_cast<size_t>(y) * Calib::kWidth + x] = static_cast<uint16_t>(raw);
        }
    }
    return frame;
}

// The conversion writes a float and a byte per pixel.
constexpr size_t kOutputBytes = Calib::kPixels * (sizeof(float) + 1);

void BM_ConvertDepthFrame(benchmark::State& state) {
    Calib calib;
    calib.init(3);
    const std::vector<uint16_t> frame = realisticFrame();
    for (auto _ : state) {
        calib.convertDepthFrame(frame.data());
        benchmark::DoNotOptimize(calib.getDepthImagePixels());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kOutputBytes));
    calib.clear();
}

void BM_MemcpyBaseline(benchmark::State& state) {
    std::vector<unsigned char> source(kOutputBytes, 1), target(kOutputBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kOutputBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kOutputBytes));
}
}  // namespace

BENCHMARK(BM_MemcpyBaseline);
BENCHMARK(BM_ConvertDepthFrame);
