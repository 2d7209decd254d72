// A fixture for tests that draw through the kit and read the pixels back: one GLUT window of
// the monitor's size per process, set up as the runner sets up each frame (window pixels,
// origin at the top left), cleared before each test. Reads come from the back buffer, which
// no other window on the display can cover.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <vector>

#include "GlutTestWindow.h"
#include "ofGraphics.h"

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c[0] << ", " << c[1] << ", " << c[2] << ")";
}

class GlCanvas : public testing::Test {
protected:
    static constexpr int kCanvasWidth = 830;
    static constexpr int kCanvasHeight = 750;

    static void SetUpTestSuite() {
        if (!window) window = openTestWindow("gl_canvas", kCanvasWidth, kCanvasHeight);
    }

    void SetUp() override {
        if (!window) GTEST_SKIP() << "needs an X server in $DISPLAY";
        prepareTestWindow(window, kCanvasWidth, kCanvasHeight);
        clear();
        ofSetColor(255, 255, 255);
        ofFill();
    }

    static void clear(const Rgb& c = {0, 0, 0}) {
        glClearColor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // x, y in window pixels from the top left.
    static Rgb pixelAt(int x, int y) { return testWindowPixel(x, y, kCanvasHeight); }

    // Each place in its colour.
    struct At {
        int x, y;
        Rgb colour;
    };
    static void expectPixels(std::initializer_list<At> places) {
        for (const At& p : places) EXPECT_EQ(pixelAt(p.x, p.y), p.colour) << "at " << p.x << ", " << p.y;
    }

    // The whole canvas, RGB, row by row from the bottom as GL reads it.
    static std::vector<unsigned char> canvas() {
        glFinish();
        std::vector<unsigned char> pixels(3 * static_cast<size_t>(kCanvasWidth) * kCanvasHeight);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kCanvasWidth, kCanvasHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // Pixels that are not the clear colour black, as (x, y) from the top left.
    struct Box {
        int left = kCanvasWidth, top = kCanvasHeight, right = -1, bottom = -1;
        bool empty() const { return right < 0; }
    };
    static Box litBox() {
        const std::vector<unsigned char> pixels = canvas();
        Box box;
        for (int row = 0; row < kCanvasHeight; ++row)
            for (int x = 0; x < kCanvasWidth; ++x) {
                const unsigned char* p = &pixels[3 * (static_cast<size_t>(row) * kCanvasWidth + x)];
                if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
                const int y = kCanvasHeight - 1 - row;
                if (x < box.left) box.left = x;
                if (x > box.right) box.right = x;
                if (y < box.top) box.top = y;
                if (y > box.bottom) box.bottom = y;
            }
        return box;
    }

    static inline int window = 0;
};
