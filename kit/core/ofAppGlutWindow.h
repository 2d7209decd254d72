// The kit's window over GLUT: one window, its frame loop and its input callbacks. The only
// file of the kit that talks to GLUT's windows and events (the bitmap text uses its font).
#pragma once

#include <chrono>

class ofBaseApp;

enum ofWindowMode {
    OF_WINDOW = 0,
    OF_FULLSCREEN = 1,
    OF_GAME_MODE = 2,
};

class ofAppGlutWindow {
public:
    ofAppGlutWindow();

    // Starts GLUT and opens a double-buffered RGBA window of w by h pixels with an empty title.
    void setupOpenGL(int w, int h, int screenMode);
    bool isSetup() const { return opened; }

    // Installs the GLUT callbacks, calls the application's setup, its update once, and enters
    // the GLUT main loop, which does not return while the program runs.
    void runAppViaInfiniteLoop(ofBaseApp* app);
    // From here on the callbacks reach no application; the exit handler calls it before it
    // deletes the application.
    void detachApp() { app = nullptr; }

    // Asks for a new size; getWidth and getHeight follow once the window has taken it.
    void setWindowShape(int w, int h);
    int getWidth() const { return width; }
    int getHeight() const { return height; }

    // A frame then lasts at least 1000 / fps whole milliseconds, and the measure restarts from
    // fps; fps <= 0 lifts the cap and leaves the measure as it is.
    void setFrameRate(int fps);
    // Smoothed after each frame: 0.9 of itself plus 0.1 of the inverse of the frame's interval.
    float getFrameRate() const { return frameRate; }

private:
    static void display();
    static void idle();
    static void reshape(int w, int h);
    static void keyboard(unsigned char key, int x, int y);
    static void keyboardUp(unsigned char key, int x, int y);
    static void special(int key, int x, int y);
    static void specialUp(int key, int x, int y);
    static void mouse(int button, int state, int x, int y);
    static void motion(int x, int y);
    static void passiveMotion(int x, int y);

    void takeFrameStamp();

    using Clock = std::chrono::steady_clock;

    ofBaseApp* app = nullptr;
    bool opened = false;
    // The size the window has, as its last reshape told.
    int width = 0, height = 0;
    bool frameRateCapped = false;
    int millisForFrame = 16;
    Clock::time_point lastStamp;
    float frameRate = 0;
    int buttonHeld = 0;
};
