// The keyboard commands; ESC is the kit's, which ends the run after this handler.
#include "testApp.h"

void testApp::onKeyPress(int) {}
