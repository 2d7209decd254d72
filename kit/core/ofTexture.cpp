// The kit's texture over OpenGL.
#include "ofTexture.h"

#include <string>
#include <vector>

#include "ofLog.h"

namespace {
// The client-side format that matches an internal format, for the black it starts with.
GLenum pixelFormatFor(int internalFormat) {
    switch (internalFormat) {
        case GL_RGB: return GL_RGB;
        case GL_RGBA: return GL_RGBA;
        default: return GL_LUMINANCE;
    }
}

int channelsOf(GLenum format) {
    switch (format) {
        case GL_RGB: return 3;
        case GL_RGBA: return 4;
        default: return 1;
    }
}
}  // namespace

ofTexture::~ofTexture() { clear(); }

void ofTexture::allocate(int w, int h, int glInternalFormat) {
    clear();
    width = w;
    height = h;
    internalFormat = glInternalFormat;
    glGenTextures(1, &textureId);
    glBindTexture(GL_TEXTURE_2D, textureId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Black from the start: what a panel shows before its first image arrives. Allocation is
    // not on the per-frame path, so the zeros are made here.
    const GLenum format = pixelFormatFor(internalFormat);
    const size_t pixels = width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
    const std::vector<unsigned char> black(pixels * static_cast<size_t>(channelsOf(format)), 0);
    GLint savedAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &savedAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, black.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, savedAlignment);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void ofTexture::loadData(const unsigned char* pixels, int w, int h, int glFormat) {
    if (!isAllocated()) {
        ofLog(OF_LOG_ERROR, "ofTexture: loadData - texture is not allocated");
        return;
    }
    if (w > width || h > height) {
        ofLog(OF_LOG_ERROR, "ofTexture: loadData - image of " + std::to_string(w) + " by " + std::to_string(h) +
                                " is larger than the allocated " + std::to_string(width) + " by " +
                                std::to_string(height));
        return;
    }
    glBindTexture(GL_TEXTURE_2D, textureId);
    // Rows of one-byte luminance or three-byte RGB pixels are not 4-byte aligned in general.
    GLint savedAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &savedAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, glFormat, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, savedAlignment);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void ofTexture::draw(float x, float y, float w, float h) const {
    if (!isAllocated()) return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textureId);
    // Modulate: the texels are multiplied by the current colour, which tints the image.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x, y);
    glTexCoord2f(1, 0);
    glVertex2f(x + w, y);
    glTexCoord2f(1, 1);
    glVertex2f(x + w, y + h);
    glTexCoord2f(0, 1);
    glVertex2f(x, y + h);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

void ofTexture::draw(float x, float y) const { draw(x, y, getWidth(), getHeight()); }

void ofTexture::clear() {
    if (textureId != 0) glDeleteTextures(1, &textureId);
    textureId = 0;
    width = 0;
    height = 0;
    internalFormat = 0;
}
