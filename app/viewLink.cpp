// The globe viewer's requests, on the HTTP server's thread.
#include "testApp.h"

void testApp::handleViewRequest(ofxHTTPServerResponse&) {}
