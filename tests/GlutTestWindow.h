// One GLUT window per test process for tests that draw and read the pixels back, prepared as
// the runner prepares each frame: window pixels with the origin at the top left. Drawing and
// reading use the back buffer, which no other window on the display can cover.
#pragma once

#include <GL/freeglut.h>

#include <array>
#include <cstdlib>

using Rgb = std::array<int, 3>;

// The window's id, or 0 when there is no X display to open it on.
inline int openTestWindow(const char* name, int width, int height) {
    if (!std::getenv("DISPLAY")) return 0;
    int argc = 1;
    char programName[] = "test";
    char* argv[] = {programName, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
    glutInitWindowSize(width, height);
    return glutCreateWindow(name);
}

// Makes the window current with the kit's pixel coordinates, as before each test.
inline void prepareTestWindow(int window, int width, int height) {
    glutSetWindow(window);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
}

// The pixel at x, y in window pixels from the top left of a window height pixels high.
inline Rgb testWindowPixel(int x, int y, int height) {
    glFinish();
    unsigned char p[4] = {};
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}
