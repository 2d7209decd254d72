// The kit's small value records: point, colour and rectangle.
#pragma once

class ofPoint {
public:
    ofPoint(float x = 0, float y = 0, float z = 0) : x(x), y(y), z(z) {}
    void set(float px, float py, float pz = 0) { x = px; y = py; z = pz; }
    // Exact float comparison of all three coordinates, so points that differ only in z are
    // unequal.
    bool operator==(const ofPoint& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const ofPoint& o) const { return !(*this == o); }

    float x, y, z;
};

struct ofColor {
    // Components are on the 0 to 255 scale that ofSetColor clamps to, so a default-constructed
    // colour is opaque white.
    float r = 255, g = 255, b = 255, a = 255;
};

class ofRectangle {
public:
    ofRectangle(float x = 0, float y = 0, float width = 0, float height = 0)
        : x(x), y(y), width(width), height(height) {}
    float x, y, width, height;
};
