// The kit's window over GLUT.
#include "ofAppGlutWindow.h"

#include <GL/freeglut.h>

#include <cstdlib>
#include <string>

#include "ofBaseApp.h"
#include "ofGraphics.h"
#include "ofUtils.h"

namespace {
// GLUT keeps one process-wide state, so its callbacks reach the one window through this.
ofAppGlutWindow* instance = nullptr;

constexpr int kSpecialKeyOffset = 256;
constexpr int kEscape = 27;
// Below this an interval is noise and would blow the frame-rate measure up.
constexpr double kShortestMeasuredInterval = 0.00001;
}  // namespace

ofAppGlutWindow::ofAppGlutWindow() : lastStamp(Clock::now()) {}

void ofAppGlutWindow::setupOpenGL(int w, int h, int screenMode) {
    if (opened) return;
    // GLUT may rewrite its arguments, so they live as long as the process.
    static char programName[] = "ofApp";
    static char* argv[] = {programName, nullptr};
    static int argc = 1;
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA);

    bool made = false;
    if (screenMode == OF_GAME_MODE) {
        const std::string mode = std::to_string(w) + "x" + std::to_string(h);
        glutGameModeString(mode.c_str());
        made = glutEnterGameMode() != 0;
    }
    if (!made) {
        glutInitWindowSize(w, h);
        glutCreateWindow("");
        if (screenMode == OF_FULLSCREEN) glutFullScreen();
    }
    // A held key repeats.
    glutIgnoreKeyRepeat(0);
    width = glutGet(GLUT_WINDOW_WIDTH);
    height = glutGet(GLUT_WINDOW_HEIGHT);
    instance = this;
    opened = true;
}

void ofAppGlutWindow::runAppViaInfiniteLoop(ofBaseApp* theApp) {
    if (!opened || !theApp) return;
    app = theApp;

    glutDisplayFunc(display);
    glutIdleFunc(idle);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(keyboard);
    glutKeyboardUpFunc(keyboardUp);
    glutSpecialFunc(special);
    glutSpecialUpFunc(specialUp);
    glutMouseFunc(mouse);
    glutMotionFunc(motion);
    glutPassiveMotionFunc(passiveMotion);

    lastStamp = Clock::now();
    app->setup();
    app->update();
    glutMainLoop();
}

void ofAppGlutWindow::setWindowShape(int w, int h) {
    if (opened) glutReshapeWindow(w, h);
}

void ofAppGlutWindow::setFrameRate(int fps) {
    // 1000 / 0 has no meaning; a rate of zero or less runs the loop uncapped instead.
    frameRateCapped = fps > 0;
    if (!frameRateCapped) return;
    millisForFrame = 1000 / fps;
    // The measure starts from the rate asked for, so the first frames do not read near 0.
    frameRate = static_cast<float>(fps);
}

void ofAppGlutWindow::takeFrameStamp() {
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - lastStamp).count();
    if (seconds > kShortestMeasuredInterval) frameRate = static_cast<float>(0.9 * frameRate + 0.1 / seconds);
    lastStamp = now;
}

void ofAppGlutWindow::idle() {
    ofAppGlutWindow* w = instance;
    if (!w || !w->app) return;
    if (w->frameRateCapped) {
        // Whole milliseconds of the real interval, so a frame never ends before its time.
        const long long passed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - w->lastStamp).count();
        if (passed <= w->millisForFrame) ofSleepMillis(static_cast<int>(w->millisForFrame - passed));
    }
    w->takeFrameStamp();
    w->app->update();
    glutPostRedisplay();
}

void ofAppGlutWindow::display() {
    ofAppGlutWindow* w = instance;
    if (!w || !w->app) return;
    // The reshaped size, not GLUT's: after a resize request GLUT reports the new size before
    // the window has it, and one frame would be laid out for the wrong size.
    const int width = w->width, height = w->height;
    glViewport(0, 0, width, height);
    const ofColor background = ofGetBackground();
    glClearColor(background.r / 255.0f, background.g / 255.0f, background.b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Window pixels: origin at the top left, y growing downwards.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    w->app->draw();
    glutSwapBuffers();
}

void ofAppGlutWindow::reshape(int w, int h) {
    if (!instance) return;
    instance->width = w;
    instance->height = h;
    if (instance->app) instance->app->onWindowResize(w, h);
}

void ofAppGlutWindow::keyboard(unsigned char key, int, int) {
    if (!instance || !instance->app) return;
    instance->app->onKeyPress(key);
    // A normal end, so the exit handler tears the application down.
    if (key == kEscape) std::exit(0);
}

void ofAppGlutWindow::keyboardUp(unsigned char key, int, int) {
    if (instance && instance->app) instance->app->onKeyRelease(key);
}

void ofAppGlutWindow::special(int key, int, int) {
    if (instance && instance->app) instance->app->onKeyPress(key + kSpecialKeyOffset);
}

void ofAppGlutWindow::specialUp(int key, int, int) {
    if (instance && instance->app) instance->app->onKeyRelease(key + kSpecialKeyOffset);
}

void ofAppGlutWindow::mouse(int button, int state, int x, int y) {
    if (!instance || !instance->app) return;
    ofBaseApp* a = instance->app;
    a->mouseX = x;
    a->mouseY = y;
    if (state == GLUT_DOWN) {
        // GLUT's motion callback names no button, so the drag reports the last one pressed.
        instance->buttonHeld = button;
        a->onMousePress(x, y, button);
    } else {
        a->onMouseRelease(x, y, button);
        a->onMouseRelease();
    }
}

void ofAppGlutWindow::motion(int x, int y) {
    if (!instance || !instance->app) return;
    instance->app->mouseX = x;
    instance->app->mouseY = y;
    instance->app->onMouseDrag(x, y, instance->buttonHeld);
}

void ofAppGlutWindow::passiveMotion(int x, int y) {
    if (!instance || !instance->app) return;
    instance->app->mouseX = x;
    instance->app->mouseY = y;
    instance->app->onMouseMove(x, y);
}
