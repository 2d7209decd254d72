// The image add-on as tracking relies on it: refused sizes in the kit's words, the erosion's
// border, and the blob records of the contour finder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "ofxOpenCv.h"

namespace {
// An image of w by h pixels, all value.
void make(ofxCvGrayscaleImage& image, int w, int h, float value) {
    image.allocate(w, h);
    image.set(value);
}

TEST(GrayscaleImage, RefusesAnotherSizeInTheKitsWordsAndKeepsItsPixels) {
    ofxCvGrayscaleImage image, small, same;
    make(image, 64, 48, 7);
    make(small, 32, 48, 200);
    make(same, 64, 48, 200);
    const std::vector<unsigned char> pixels(32 * 48, 200);
    struct Case {
        const char* what;
        std::function<void()> operation;
        const char* message;
    };
    const Case cases[] = {
        {"setFromPixels", [&] { image.setFromPixels(pixels.data(), 32, 48); }, "OF_ERROR: in setFromPixels, size mismatch\n"},
        {"assignment", [&] { image = small; }, "OF_ERROR: in =, ROI mismatch\n"},
        {"absDiff of a", [&] { image.absDiff(small, same); }, "OF_ERROR: in absDiff, images are different sizes\n"},
        {"absDiff of b", [&] { image.absDiff(same, small); }, "OF_ERROR: in absDiff, images are different sizes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        c.operation();
        EXPECT_EQ(log.text(), c.message);
        EXPECT_EQ(cv::countNonZero(image.getCvImage() != 7), 0);
    }
    EXPECT_EQ(image.width, 64.0f);
    EXPECT_EQ(image.height, 48.0f);
}

TEST(GrayscaleImage, ErosionTakesTheMinimumOfEachThreeByThreeAndNothingFromOutside) {
    struct Case {
        int x, y;        // the one black pixel, or none when negative
        int blackAfter;  // black pixels after one erosion
    };
    const Case cases[] = {{-1, -1, 0}, {10, 10, 9}, {0, 10, 6}, {0, 0, 4}, {63, 47, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        ofxCvGrayscaleImage image;
        make(image, 64, 48, 255);
        if (c.x >= 0) image.getPixels()[c.y * 64 + c.x] = 0;
        image.erode();
        EXPECT_EQ(64 * 48 - cv::countNonZero(image.getCvImage()), c.blackAfter);
    }
}

TEST(ContourFinder, BlobRecordOfABlockWithAndWithoutApproximation) {
    ofxCvGrayscaleImage image;
    make(image, 320, 240, 0);
    image.getCvImage()(cv::Rect(30, 40, 21, 11)).setTo(255);
    const cv::Mat before = image.getCvImage().clone();
    for (const bool approximate : {true, false}) {
        SCOPED_TRACE(approximate ? "approximate" : "every point");
        ofxCvContourFinder finder;
        EXPECT_EQ(finder.findContours(image, 10, 1000, 5, false, approximate), 1);
        ASSERT_EQ(finder.nBlobs, 1);
        ASSERT_EQ(finder.blobs.size(), 1u);
        const ofxCvBlob& blob = finder.blobs[0];
        // The outline runs through the border pixels' centres: 20 by 10.
        EXPECT_EQ(blob.area, 200);
        EXPECT_EQ(blob.length, 60);
        EXPECT_EQ(blob.centroid, ofPoint(40, 45, 0));
        EXPECT_EQ(blob.boundingRect.x, 30);
        EXPECT_EQ(blob.boundingRect.y, 40);
        EXPECT_EQ(blob.boundingRect.width, 21);
        EXPECT_EQ(blob.boundingRect.height, 11);
        EXPECT_FALSE(blob.hole);
        // Four corners, or every border pixel.
        EXPECT_EQ(blob.nPts, approximate ? 4 : 60);
        EXPECT_EQ(blob.pts.size(), static_cast<size_t>(blob.nPts));
        EXPECT_EQ(finder.searchedWidth, 320);
        EXPECT_EQ(finder.searchedHeight, 240);
        EXPECT_EQ(cv::countNonZero(image.getCvImage() != before), 0) << "the searched image changed";
    }
}

TEST(ContourFinder, CentroidIsTheOutlinesOwnBalancePointNotItsBoxCentre) {
    // An L: a bar 11 wide and 41 tall, with a foot 26 wide along its bottom 11 rows. Through
    // its border pixels' centres the outline is the bar [0, 10] x [0, 40] (area 400, centre
    // (5, 20)), the foot's rest [10, 25] x [30, 40] (area 150, centre (17.5, 35)) and, where
    // the outline cuts the inner corner from (10, 29) to (11, 30), a triangle of area 0.5 and
    // centre (31 / 3, 89 / 3). Centroid ((4625 + 31 / 6) / 550.5, (13250 + 89 / 6) / 550.5)
    // from the corner (30, 40), about (8.41, 24.10); the box centre would be (12.5, 20).
    ofxCvGrayscaleImage image;
    make(image, 320, 240, 0);
    image.getCvImage()(cv::Rect(30, 40, 11, 41)).setTo(255);
    image.getCvImage()(cv::Rect(30, 70, 26, 11)).setTo(255);
    for (const bool approximate : {true, false}) {
        SCOPED_TRACE(approximate ? "approximate" : "every point");
        ofxCvContourFinder finder;
        ASSERT_EQ(finder.findContours(image, 10, 10000, 5, false, approximate), 1);
        const ofxCvBlob& blob = finder.blobs[0];
        EXPECT_EQ(blob.area, 550.5f);
        EXPECT_FLOAT_EQ(blob.centroid.x, static_cast<float>(30 + (4625 + 31.0 / 6) / 550.5));
        EXPECT_FLOAT_EQ(blob.centroid.y, static_cast<float>(40 + (13250 + 89.0 / 6) / 550.5));
        EXPECT_EQ(blob.boundingRect.width, 26);
        EXPECT_EQ(blob.boundingRect.height, 41);
    }
}

TEST(ContourFinder, ALineOfPixelsHasNoAreaAndItsMiddlePixelAsCentroid) {
    // Only a negative minimum lets an outline of no area through; its centroid is then the
    // middle of its box, not a division by zero.
    ofxCvGrayscaleImage image;
    make(image, 320, 240, 0);
    image.getCvImage()(cv::Rect(10, 20, 7, 1)).setTo(255);
    image.getCvImage()(cv::Rect(100, 50, 1, 5)).setTo(255);
    ofxCvContourFinder finder;
    ASSERT_EQ(finder.findContours(image, -1, 1000, 5, false, true), 2);
    std::vector<ofPoint> centroids;
    for (const ofxCvBlob& blob : finder.blobs) {
        EXPECT_EQ(blob.area, 0);
        centroids.push_back(blob.centroid);
    }
    std::sort(centroids.begin(), centroids.end(), [](const ofPoint& a, const ofPoint& b) { return a.x < b.x; });
    EXPECT_EQ(centroids[0], ofPoint(13, 20, 0));
    EXPECT_EQ(centroids[1], ofPoint(100, 52, 0));
}

TEST(ContourFinder, KeepsTheLargestFirstUpToTheCountAndEmptiesWhenNothingIsFound) {
    ofxCvGrayscaleImage image;
    make(image, 320, 240, 0);
    for (int i = 0; i < 6; ++i) image.getCvImage()(cv::Rect(10 + 50 * i, 100, 11 + i, 11)).setTo(255);
    ofxCvContourFinder finder;
    EXPECT_EQ(finder.findContours(image, 0, 100000, 4, true, true), 4);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(finder.blobs[j].area, (15 - j) * 10) << j;
    image.set(0);
    EXPECT_EQ(finder.findContours(image, 0, 100000, 4, true, true), 0);
    EXPECT_TRUE(finder.blobs.empty());
}
}  // namespace
