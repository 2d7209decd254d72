// The real application object in a window of its own on a private X server, over the
// simulated Kinect, in a fresh working directory holding the project's three data files, with
// the server's real port, which must be free.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "PortGuard.h"
#include "SimulatedDevice.h"
#include "TempWorkDir.h"
#include "ofAppRunner.h"
#include "testApp.h"

class AppWindowTest : public TempWorkDir {
protected:
    void SetUp() override {
        TempWorkDir::SetUp();
        REQUIRE_FREE_PORT(kViewPort);
        for (const char* name : {"preferences.txt", "Tavik.kml", "refresh.kml"})
            std::filesystem::copy_file(std::string(PROJECT_DATA_DIR) + "/" + name, dir / "data" / name);
        fake = findSimulatedDevice();
        ASSERT_NE(fake, nullptr) << "the real libfreenect was loaded: run through ctest";
        fake->reset();
        // One window per process, as the entry point makes it.
        static ofAppGlutWindow window;
        if (!window.isSetup()) ofSetupOpenGL(&window, 1024, 768, OF_WINDOW);
        app = std::make_unique<testApp>();
    }
    void TearDown() override {
        app.reset();
        TempWorkDir::TearDown();
    }

    const fake_freenect_api* fake = nullptr;
    std::unique_ptr<testApp> app;
};
