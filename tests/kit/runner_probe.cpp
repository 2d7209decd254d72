// A small application run by the kit's runner under X: it records, one flushed line each,
// every call the kit makes, so the runner's tests can read what happened and in what order.
// Usage: runner_probe RECORD_FILE WIDTH HEIGHT [RESHAPE_WIDTH RESHAPE_HEIGHT]
#include <GL/gl.h>
#include <GL/glx.h>
#include <Poco/Delegate.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ofAppGlutWindow.h"
#include "ofAppRunner.h"
#include "ofEvents.h"
#include "ofGraphics.h"

namespace {
// The test reads these back from a screenshot.
constexpr int kBackground[] = {10, 120, 250};
constexpr int kMarker[] = {200, 30, 60};
constexpr int kMarkerWidth = 20, kMarkerHeight = 10;
constexpr int kFrameRateProbeAt = 120;

class ProbeApp : public ofBaseApp {
public:
    ProbeApp(const char* recordPath, int reshapeWidth, int reshapeHeight)
        : record(std::fopen(recordPath, "w")), reshapeWidth(reshapeWidth), reshapeHeight(reshapeHeight) {
        // The runner must reset these before setup.
        mouseX = mouseY = -7;
        line("construct");
    }
    ~ProbeApp() override {
        line("destroy");
        std::fclose(record);
    }

    void setup() override {
        line("setup mouse " + std::to_string(mouseX) + " " + std::to_string(mouseY) + " window " +
             std::to_string(static_cast<unsigned long>(glXGetCurrentDrawable())));
        ofEvents.exit += Poco::Delegate<ProbeApp, ofEventArgs, false>(this, &ProbeApp::onKitExit);
        ofBackground(kBackground[0], kBackground[1], kBackground[2]);
        ofSetFrameRate(60);
        if (reshapeWidth > 0) ofSetWindowShape(reshapeWidth, reshapeHeight);
    }
    void update() override {
        ++updates;
        line("update " + std::to_string(updates));
        if (updates == kFrameRateProbeAt) line("fps " + std::to_string(ofGetFrameRate()));
    }
    void draw() override {
        ++draws;
        const int w = ofGetWidth(), h = ofGetHeight();
        ofSetColor(kMarker[0], kMarker[1], kMarker[2]);
        glRecti(0, 0, kMarkerWidth, kMarkerHeight);
        // Read back from the frame just drawn rather than from the screen, where other
        // windows may lie on top of this one.
        line("draw " + std::to_string(draws) + " " + std::to_string(w) + "x" + std::to_string(h) +
             " topleft " + pixel(5, 5, h) + " bottomleft " + pixel(5, h - 6, h) + " topright " +
             pixel(w - 6, 5, h) + " bottomright " + pixel(w - 6, h - 6, h));
    }
    void exit() override { line("exit"); }

    void onWindowResize(int w, int h) override { line("resize " + std::to_string(w) + " " + std::to_string(h)); }
    void onKeyPress(int key) override { line("press " + std::to_string(key)); }
    void onKeyRelease(int key) override { line("release " + std::to_string(key)); }

    void onMouseMove(int x, int y) override { mouse("move", x, y, -1); }
    void onMouseDrag(int x, int y, int button) override { mouse("drag", x, y, button); }
    void onMousePress(int x, int y, int button) override { mouse("press", x, y, button); }
    void onMouseRelease(int x, int y, int button) override { mouse("release", x, y, button); }
    void onMouseRelease() override { line("mouse release"); }

    void onKitExit(ofEventArgs&) { line("exit event"); }

private:
    // x, y in window pixels from the top left; GL reads from the bottom left.
    static std::string pixel(int x, int y, int h) {
        unsigned char rgb[3] = {0, 0, 0};
        glReadPixels(x, h - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        return std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," + std::to_string(rgb[2]);
    }
    void mouse(const char* what, int x, int y, int button) {
        line(std::string("mouse ") + what + " " + std::to_string(x) + " " + std::to_string(y) + " " +
             std::to_string(button) + " at " + std::to_string(mouseX) + " " + std::to_string(mouseY));
    }
    void line(const std::string& text) {
        std::fprintf(record, "%s\n", text.c_str());
        std::fflush(record);
    }

    FILE* record;
    int reshapeWidth, reshapeHeight;
    int updates = 0, draws = 0;
};
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: %s RECORD_FILE WIDTH HEIGHT [RESHAPE_WIDTH RESHAPE_HEIGHT]\n", argv[0]);
        return 2;
    }
    ofAppGlutWindow window;
    ofSetupOpenGL(&window, std::atoi(argv[2]), std::atoi(argv[3]), OF_WINDOW);
    ofRunApp(new ProbeApp(argv[1], argc == 6 ? std::atoi(argv[4]) : 0, argc == 6 ? std::atoi(argv[5]) : 0));
    return 0;
}
