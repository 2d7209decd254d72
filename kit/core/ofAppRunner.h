// The kit's runner: opens the window, drives one application object for the rest of the
// process and tears it down at the process's normal end.
#pragma once

#include "ofAppGlutWindow.h"
#include "ofBaseApp.h"

// Starts GLUT and opens the window; screenMode is OF_WINDOW, OF_FULLSCREEN or OF_GAME_MODE.
// Command-line arguments are not used: GLUT gets a program name of the kit's own.
void ofSetupOpenGL(ofAppGlutWindow* window, int w, int h, int screenMode);

// Takes ownership of app and runs it: setup, update once, then the GLUT main loop. At the
// normal end of the process the exit handler calls app->exit(), notifies ofEvents.exit and
// deletes app. ESC ends the process with status 0 after onKeyPress(27).
void ofRunApp(ofBaseApp* app);

void ofSetWindowShape(int w, int h);
int ofGetWidth();
int ofGetHeight();

// Switches the frame-rate cap on at fps frames per second (1000 / fps cut to whole ms).
void ofSetFrameRate(int fps);
// The smoothed measure of frames per second.
float ofGetFrameRate();
