// Entry point: the kit's window and runner, one application object for the whole run.
#include "ofAppGlutWindow.h"
#include "ofAppRunner.h"
#include "testApp.h"

int main() {
    ofAppGlutWindow window;
    ofSetupOpenGL(&window, 1024, 768, OF_WINDOW);
    // The runner owns the application from here and deletes it at the end of the process.
    ofRunApp(new testApp());
    return 0;
}
