// The image add-on's grey image. Every operation writes into the matrix allocate() made, so
// OpenCV never reallocates it, and flags the image as changed for its display.
#include "ofxCvGrayscaleImage.h"

#include <cstring>

#include <opencv2/imgproc.hpp>

#include "ofLog.h"

void ofxCvGrayscaleImage::allocate(int w, int h) {
    image.create(h, w, CV_8UC1);
    image.setTo(0);
    width = static_cast<float>(w);
    height = static_cast<float>(h);
    bAllocated = true;
    flagImageChanged();
}

void ofxCvGrayscaleImage::set(float value) {
    image.setTo(value);
    flagImageChanged();
}

void ofxCvGrayscaleImage::setFromPixels(const unsigned char* pixels, int w, int h) {
    if (static_cast<float>(w) != width || static_cast<float>(h) != height) {
        ofLog(OF_LOG_ERROR, "in setFromPixels, size mismatch");
        return;
    }
    if (image.total() != 0) std::memcpy(image.data, pixels, image.total());
    flagImageChanged();
}

ofxCvGrayscaleImage& ofxCvGrayscaleImage::operator=(const ofxCvGrayscaleImage& other) {
    if (this == &other) return *this;
    if (!sameSize(other)) {
        ofLog(OF_LOG_ERROR, "in =, ROI mismatch");
        return *this;
    }
    other.image.copyTo(image);
    flagImageChanged();
    return *this;
}

void ofxCvGrayscaleImage::threshold(int value, bool invert) {
    cv::threshold(image, image, value, 255, invert ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY);
    flagImageChanged();
}

void ofxCvGrayscaleImage::absDiff(ofxCvGrayscaleImage& a, ofxCvGrayscaleImage& b) {
    if (!sameSize(a) || !sameSize(b)) {
        ofLog(OF_LOG_ERROR, "in absDiff, images are different sizes");
        return;
    }
    cv::absdiff(a.image, b.image, image);
    flagImageChanged();
}

void ofxCvGrayscaleImage::erode() {
    // The default element is the 3 by 3 square, and the default border counts as the largest
    // value, so pixels outside the image never lower a minimum.
    cv::erode(image, image, cv::Mat());
    flagImageChanged();
}
