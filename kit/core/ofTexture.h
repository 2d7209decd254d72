// The kit's texture over OpenGL: one GL_TEXTURE_2D allocated once, refilled with whole images
// and drawn as a quad. Kept apart so only this file pair and the graphics file talk to GL.
#pragma once

#include <GL/gl.h>

class ofTexture {
public:
    ofTexture() = default;
    // Deletes the GL texture if there is one; needs the context it was made in to be current.
    ~ofTexture();

    ofTexture(const ofTexture&) = delete;
    ofTexture& operator=(const ofTexture&) = delete;

    // glInternalFormat: GL_LUMINANCE, GL_RGB or GL_RGBA. Reallocating replaces the old texture.
    void allocate(int width, int height, int glInternalFormat);
    // Uploads a whole image of width by height pixels in glFormat (GL_LUMINANCE, GL_RGB,
    // GL_RGBA) into the top-left corner; refuses, with an error line, an image larger than the
    // allocation or a texture that was never allocated.
    void loadData(const unsigned char* pixels, int width, int height, int glFormat);
    // Draws at (x, y) with size w by h, tinted by the current drawing colour.
    void draw(float x, float y, float w, float h) const;
    void draw(float x, float y) const;
    // Deletes the GL texture; the texture counts as not allocated until the next allocate.
    void clear();

    bool isAllocated() const { return textureId != 0; }
    float getWidth() const { return static_cast<float>(width); }
    float getHeight() const { return static_cast<float>(height); }
    GLuint getTextureId() const { return textureId; }

private:
    GLuint textureId = 0;
    int width = 0;
    int height = 0;
    int internalFormat = 0;
};
