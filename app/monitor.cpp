// The monitor window's panels and texts.
#include "testApp.h"

void testApp::draw() {}
