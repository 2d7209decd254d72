// The image add-on's 8-bit grey image over an OpenCV matrix that lives from allocate() on,
// so per-frame work reuses one buffer.
#pragma once

#include <opencv2/core.hpp>

#include "ofTexture.h"

class ofxCvGrayscaleImage {
public:
    // Allocates width by height pixels, all 0 (black).
    void allocate(int w, int h);
    // Every pixel to value.
    void set(float value);

    unsigned char* getPixels() { return image.data; }
    cv::Mat& getCvImage() { return image; }
    const cv::Mat& getCvImage() const { return image; }

    // Marks the pixels as changed, so the next draw uploads them first; every image operation
    // does it, and so must a caller that writes the pixels itself.
    void flagImageChanged() { imageChanged = true; }
    // Draws the image into the rectangle, tinted by the current colour; the first draw makes
    // the texture (ofxCvDraw.cpp).
    void draw(float x, float y, float w, float h);

    int width = 0;
    int height = 0;
    bool bAllocated = false;

private:
    cv::Mat image;
    bool imageChanged = false;
    ofTexture texture;
};
