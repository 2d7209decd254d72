// The travel model: one step of the traveller over the globe per tracked frame.
#include "testApp.h"

void testApp::stepTravel() {}
