// The per-frame update: the depth band masked, the body and its movement tracked, the motion
// smoothed, and one travel step. Main thread only; every image and finder is a member
// allocated at start-up, so a frame allocates no image of its own.
#include <algorithm>
#include <climits>
#include <cstdint>

#include <opencv2/core.hpp>

#include "ofGraphics.h"
#include "testApp.h"

namespace {
// Camera pixels and the monitor's panels, whose centre-origin units the body centroid is kept
// in. Doubles, so every product with a float member is formed in double precision.
constexpr double kCameraWidth = kFrameWidth;
constexpr double kCameraHeight = kFrameHeight;
constexpr double kPanelWidth = 400;
constexpr double kPanelHeight = 300;

constexpr int kBodyMinArea = 100;
constexpr int kBodyMaxArea = 307200;
constexpr int kMaxBodies = 3;
constexpr int kMovementMinArea = 100;
constexpr int kMovementMaxArea = 153600;
constexpr int kMaxMovements = 20;
// Each frame the motion closes one fourteenth of its distance to the target.
constexpr double kMotionSmoothing = 14;

// speedFactor * movingArea / bodyArea as an integer quotient. The product is formed in 64 bits
// and the quotient saturated to int, so that a large speed factor from the settings file
// cannot overflow; whenever the 32-bit product fits the result is the same.
int gain(int speedFactor, int movingArea, int bodyArea) {
    const int64_t k = static_cast<int64_t>(speedFactor) * movingArea / bodyArea;
    return static_cast<int>(std::clamp<int64_t>(k, INT_MIN, INT_MAX));
}
}  // namespace

void testApp::update() {
    // 1. Background for the draw that follows.
    ofBackground(100, 100, 100);

    // 2. Camera: consumes a waiting frame and remakes the depth image.
    kinect.update();

    // 3. Closed, never opened, or a frame arrived since step 2: nothing is tracked this frame.
    if (!kinect.isFrameCurrent()) return;

    // 4. The depth image into the band mask.
    bandMask.setFromPixels(kinect.getDepthImagePixels(), kFrameWidth, kFrameHeight);

    // 5. Band mask: far limit exclusive in both modes; the near limit is inclusive with the
    // image operations and exclusive in the loop.
    if (useOpenCvMask) {
        farCopy = bandMask;
        nearCopy = bandMask;
        nearCopy.threshold(nearLimit, true);
        farCopy.threshold(farLimit);
        cv::bitwise_and(nearCopy.getCvImage(), farCopy.getCvImage(), bandMask.getCvImage());
    } else {
        unsigned char* pixels = bandMask.getPixels();
        const int count = static_cast<int>(bandMask.width * bandMask.height);
        for (int i = 0; i < count; ++i) {
            const int v = pixels[i];
            pixels[i] = v < nearLimit && v > farLimit ? 255 : 0;
        }
    }

    // 6. Body blobs.
    bodyFinder.findContours(bandMask, kBodyMinArea, kBodyMaxArea, kMaxBodies, false, true);

    // 7. Body centroid, area-weighted, in panel units; it holds its value when there is no body.
    // The area sum is truncated after each addition.
    int bodyArea = 0;
    double sumX = 0, sumY = 0;
    for (const ofxCvBlob& blob : bodyFinder.blobs) {
        bodyArea = static_cast<int>(bodyArea + static_cast<double>(blob.area));
        sumX += blob.area * (blob.centroid.x * kPanelWidth / kCameraWidth - kPanelWidth / 2);
        sumY += blob.area * (blob.centroid.y * kPanelHeight / kCameraHeight - kPanelHeight / 2);
    }
    if (bodyArea >= 1) {
        bodyCentroid.x = static_cast<float>(sumX / bodyArea);
        bodyCentroid.y = static_cast<float>(sumY / bodyArea);
    }

    // 8. Movement image. The previous mask takes this frame's band only after the difference,
    // and the erosions work on the thresholded difference alone.
    movementImage.absDiff(previousMask, bandMask);
    movementImage.threshold(sensitivity);
    previousMask = bandMask;
    bandMask.flagImageChanged();
    movementImage.erode();
    movementImage.erode();

    // 9. Movement blobs, the borders of holes included.
    movementFinder.findContours(movementImage, kMovementMinArea, kMovementMaxArea, kMaxMovements, true, true);

    // 10. Moving area, truncated after each addition, and the area-weighted movement centroid.
    movingArea = 0;
    double sumA = 0, sumB = 0;
    for (const ofxCvBlob& blob : movementFinder.blobs) {
        movingArea = static_cast<int>(movingArea + static_cast<double>(blob.area));
        sumA += static_cast<double>(blob.area) * blob.centroid.x;
        sumB += static_cast<double>(blob.area) * blob.centroid.y;
    }

    // 11. Target: the movement centroid's offset from the body centroid in camera pixels,
    // times the gain. Each blob is larger than 100 pixels, so movingArea >= 100 here.
    double targetX = 0, targetY = 0;
    if (movementFinder.nBlobs > 0 && bodyArea >= 1) {
        const int k = gain(speedFactor, movingArea, bodyArea);
        targetX = k * ((sumA / movingArea - kCameraWidth / 2) - bodyCentroid.x * kCameraWidth / kPanelWidth);
        targetY = k * ((sumB / movingArea - kCameraHeight / 2) - bodyCentroid.y * kCameraHeight / kPanelHeight);
    }

    // 12. Smoothing, evaluated in double and stored as float, x first.
    motion.x = static_cast<float>(motion.x + (targetX - motion.x) / kMotionSmoothing);
    motion.y = static_cast<float>(motion.y + (targetY - motion.y) / kMotionSmoothing);

    // 13. One travel step; it takes the application lock itself.
    stepTravel();
}
