// The kit's interfaces of things that draw, hold a texture or pixels, update once a frame,
// and of images and video sources built from them.
#pragma once

class ofTexture;

// Something that draws itself in the kit's pixel coordinates.
class ofBaseDraws {
public:
    virtual ~ofBaseDraws() {}
    virtual void draw(float x, float y) = 0;
    virtual void draw(float x, float y, float w, float h) = 0;
    virtual float frameHeight() = 0;
    virtual float frameWidth() = 0;
    // Anchoring is optional: sources that always draw from their top-left corner keep these.
    virtual void setAnchorPercent(float xPct, float yPct) { (void)xPct; (void)yPct; }
    virtual void setAnchorPoint(float x, float y) { (void)x; (void)y; }
    virtual void resetAnchor() {}
};

class ofBaseHasTexture {
public:
    virtual ~ofBaseHasTexture() {}
    virtual ofTexture& getTextureReference() = 0;
    virtual void setUseTextures(bool useTextures) = 0;
};

class ofBaseHasPixels {
public:
    virtual ~ofBaseHasPixels() {}
    virtual unsigned char* getColourPixels() = 0;
};

// Called once per application frame on the main thread.
class ofBaseUpdates {
public:
    virtual ~ofBaseUpdates() {}
    virtual void update() = 0;
};

class ofBaseImage : public ofBaseDraws, public ofBaseHasTexture, public ofBaseHasPixels {
public:
    virtual ~ofBaseImage() {}
};

class ofBaseVideo : public ofBaseImage, public ofBaseUpdates {
public:
    virtual ~ofBaseVideo() {}
    virtual bool isFrameCurrent() = 0;
    virtual void close() = 0;
};
