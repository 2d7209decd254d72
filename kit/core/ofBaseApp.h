// The application base the runner drives: every hook has an empty body, so an application
// overrides only what it needs.
#pragma once

class ofBaseApp {
public:
    ofBaseApp() : mouseX(0), mouseY(0) {}
    // Deleted through this base by the kit's exit handler.
    virtual ~ofBaseApp() {}

    // Once, before the first frame.
    virtual void setup() {}
    // Every frame, before draw.
    virtual void update() {}
    // Every redisplay, in window pixels with the origin at the top left.
    virtual void draw() {}
    // Once, at the normal end of the process, before the application is deleted.
    virtual void exit() {}

    // The window was resized to w by h pixels.
    virtual void onWindowResize(int /*w*/, int /*h*/) {}
    // Characters 0 to 255; special keys 256 and up (up arrow 357, down arrow 359).
    virtual void onKeyPress(int /*key*/) {}
    // Same codes as onKeyPress.
    virtual void onKeyRelease(int /*key*/) {}
    // The pointer moved with no button held.
    virtual void onMouseMove(int /*x*/, int /*y*/) {}
    // The pointer moved with a button held.
    virtual void onMouseDrag(int /*x*/, int /*y*/, int /*button*/) {}
    // A button went down.
    virtual void onMousePress(int /*x*/, int /*y*/, int /*button*/) {}
    // A button went up; called right after the positioned form.
    virtual void onMouseRelease() {}
    // A button went up at x, y.
    virtual void onMouseRelease(int /*x*/, int /*y*/, int /*button*/) {}
    // Samples from a sound stream; the kit opens none by itself.
    virtual void onAudioInput(float* /*input*/, int /*bufferSize*/, int /*nChannels*/) {}
    // Samples to fill for a sound stream; the kit opens none by itself.
    virtual void onAudioOutput(float* /*output*/, int /*bufferSize*/, int /*nChannels*/) {}

    // The last pointer position, written by the kit before it calls a mouse hook.
    int mouseX, mouseY;
};
