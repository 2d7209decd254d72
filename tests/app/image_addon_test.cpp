// The image add-on as tracking relies on it: refused sizes in the kit's words, the erosion's
// border, and the blob records of the contour finder.
#include <gtest/gtest.h>

#include <functional>
#include <string>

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
