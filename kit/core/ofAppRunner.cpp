// The kit's runner and its exit handler.
#include "ofAppRunner.h"

#include <atomic>
#include <cstdlib>

#include "ofEvents.h"
#include "ofLog.h"
#include "ofUtils.h"

namespace {
ofAppGlutWindow* window = nullptr;
ofBaseApp* runningApp = nullptr;

// Runs at the normal end of the process, on the thread that ends it.
void exitHandler() {
    static std::atomic<bool> ran{false};
    if (ran.exchange(true)) return;
    ofBaseApp* app = runningApp;
    runningApp = nullptr;
    if (window) window->detachApp();
    if (app) app->exit();
    ofEventArgs args;
    ofEvents.exit.notify(nullptr, args);
    delete app;
}
}  // namespace

void ofSetupOpenGL(ofAppGlutWindow* theWindow, int w, int h, int screenMode) {
    if (!theWindow) return;
    window = theWindow;
    window->setupOpenGL(w, h, screenMode);
}

void ofRunApp(ofBaseApp* app) {
    if (!app) return;
    if (!window || !window->isSetup() || runningApp) {
        // It is ours now, and there is nothing to run it in.
        ofLog(OF_LOG_ERROR, "ofRunApp: no window to run in; call ofSetupOpenGL once, first");
        delete app;
        return;
    }
    runningApp = app;
    std::atexit(exitHandler);
    // 1. The clock the application's own timing reads starts here.
    ofResetElapsedTimeCounter();
    app->mouseX = 0;
    app->mouseY = 0;
    // 2. Callbacks, setup, one update, then the main loop.
    window->runAppViaInfiniteLoop(app);
}

void ofSetWindowShape(int w, int h) {
    if (window) window->setWindowShape(w, h);
}

int ofGetWidth() { return window ? window->getWidth() : 0; }

int ofGetHeight() { return window ? window->getHeight() : 0; }

void ofSetFrameRate(int fps) {
    if (window) window->setFrameRate(fps);
}

float ofGetFrameRate() { return window ? window->getFrameRate() : 0; }
