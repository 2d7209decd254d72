// The image add-on's 8-bit grey image over an OpenCV matrix that lives from allocate() on,
// so per-frame work reuses one buffer.
#pragma once

#include <opencv2/core.hpp>

#include "ofTexture.h"

class ofxCvGrayscaleImage {
public:
    ofxCvGrayscaleImage() = default;
    // A copy would share the pixel buffer; images are filled with operator= instead.
    ofxCvGrayscaleImage(const ofxCvGrayscaleImage&) = delete;

    // Allocates width by height pixels, all 0 (black).
    void allocate(int w, int h);
    // Every pixel to value.
    void set(float value);

    // Copies w by h bytes, rows back to back; another size than the image's is refused.
    void setFromPixels(const unsigned char* pixels, int w, int h);
    // Copies every pixel of other; an image of another size is refused.
    ofxCvGrayscaleImage& operator=(const ofxCvGrayscaleImage& other);

    // In place: 255 where a pixel is above value and 0 elsewhere, or the reverse with invert.
    void threshold(int value, bool invert = false);
    // This image becomes |a - b| pixel by pixel; all three must have one size.
    void absDiff(ofxCvGrayscaleImage& a, ofxCvGrayscaleImage& b);
    // In place: each pixel the minimum of its 3 by 3 neighbourhood, where pixels outside the
    // image take no part.
    void erode();

    // The image's own buffer, rows of width bytes back to back: writing it changes the image,
    // and the writer calls flagImageChanged().
    unsigned char* getPixels() { return image.data; }
    cv::Mat& getCvImage() { return image; }
    const cv::Mat& getCvImage() const { return image; }

    // The pixels changed behind the image's back: its display texture is refreshed before
    // the next draw.
    void flagImageChanged() { imageChanged = true; }
    // Draws the image into the rectangle, tinted by the current colour; the first draw makes
    // the texture (ofxCvDraw.cpp).
    void draw(float x, float y, float w, float h);

    float width = 0;
    float height = 0;
    bool bAllocated = false;

private:
    bool sameSize(const ofxCvGrayscaleImage& other) const { return width == other.width && height == other.height; }

    cv::Mat image;
    // Set by every operation that changes pixels; the draw clears it once it has uploaded.
    bool imageChanged = false;
    ofTexture texture;
};
