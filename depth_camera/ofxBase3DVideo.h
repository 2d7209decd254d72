// The interface of a video source that also sees depth: an 8-bit depth image, distances,
// colour registered onto the depth image, and a texture of the depth image.
#pragma once

#include "ofBaseTypes.h"

class ofTexture;

class ofxBase3DVideo : public ofBaseVideo {
public:
    virtual ~ofxBase3DVideo() {}
    virtual unsigned char* getDepthImagePixels() = 0;
    virtual float* getDistancePixels() = 0;
    virtual unsigned char* getRegisteredColourPixels() = 0;
    virtual ofTexture& getDepthTextureReference() = 0;
};
