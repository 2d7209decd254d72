// The image add-on's drawing: the grey image through its texture and the blob finder's
// outlines. Apart from the image operations, as the only part of the add-on that needs GL.
#include <algorithm>

#include "ofGraphics.h"
#include "ofxCvContourFinder.h"
#include "ofxCvGrayscaleImage.h"

void ofxCvGrayscaleImage::draw(float x, float y, float w, float h) {
    if (!bAllocated) return;
    // Made here rather than at allocate: images are allocated before there may be a GL context.
    const int columns = image.cols, rows = image.rows;
    if (!texture.isAllocated() || texture.getWidth() != columns || texture.getHeight() != rows) {
        texture.allocate(columns, rows, GL_LUMINANCE);
        imageChanged = true;
    }
    if (imageChanged) {
        // Rows of a matrix made by create are back to back, as the upload reads them.
        texture.loadData(image.data, columns, rows, GL_LUMINANCE);
        imageChanged = false;
    }
    texture.draw(x, y, w, h);
}

void ofxCvContourFinder::draw(float x, float y, float w, float h) {
    const int count = std::min(nBlobs, static_cast<int>(blobs.size()));
    if (count <= 0) return;
    const float scaleX = searchedWidth > 0 ? w / searchedWidth : 1.0f;
    const float scaleY = searchedHeight > 0 ? h / searchedHeight : 1.0f;

    ofPushStyle();
    ofPushMatrix();
    ofTranslate(x, y);
    ofScale(scaleX, scaleY);
    ofNoFill();
    ofSetColor(221, 0, 204);
    for (int i = 0; i < count; ++i) {
        const ofRectangle& r = blobs[i].boundingRect;
        ofRect(r.x, r.y, r.width, r.height);
    }
    ofSetColor(0, 255, 255);
    for (int i = 0; i < count; ++i) {
        const ofxCvBlob& blob = blobs[i];
        ofLineStrip(blob.pts.data(), std::min(blob.nPts, static_cast<int>(blob.pts.size())));
    }
    ofPopMatrix();
    ofPopStyle();
}
