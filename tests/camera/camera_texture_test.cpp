// The camera's textures in a real GL context: a freeglut window on the X display that
// scripts/test.sh provides, frames from the simulated Kinect, pixels read back from GL.
#include "GlutTestWindow.h"
#include "LogCapture.h"
#include "SimulatedCamera.h"
#include "ofGraphics.h"

namespace {

constexpr int kWidth = ofxDepthCamera::kWidth;
constexpr int kHeight = ofxDepthCamera::kHeight;
constexpr int kPixels = ofxDepthCamera::kPixels;
// The window is larger than one 640 by 480 frame drawn at 10,10, so pixels just past its edges
// (651 across, 491 down) still lie inside it.
constexpr int kWindowWidth = 700;
constexpr int kWindowHeight = 520;

class CameraTextureTest : public SimulatedCameraTest {
protected:
    // One window is shared by the whole suite; when it cannot be opened, window stays 0 and SetUp
    // skips every test.
    static void SetUpTestSuite() {
        SimulatedCameraTest::SetUpTestSuite();
        if (!window) window = openTestWindow("camera_texture_test", kWindowWidth, kWindowHeight);
    }

    void SetUp() override {
        if (!window) GTEST_SKIP() << "no X display (scripts/test.sh starts one)";
        SimulatedCameraTest::SetUp();
        prepareTestWindow(window, kWindowWidth, kWindowHeight);
        // Each test starts on black with an untinted white colour, which the expected pixel values
        // assume.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ofSetColor(255, 255, 255);
    }

    void start(bool infrared) {
        ASSERT_TRUE(camera.init(infrared, true));
        ASSERT_TRUE(camera.open());
    }

    static Rgb pixelAt(int x, int y) { return testWindowPixel(x, y, kWindowHeight); }

    // Reads level 0 of the texture back as bytes; pack alignment 1 keeps rows tightly packed so
    // the data fills exactly bytesPerPixel times kPixels bytes.
    static std::vector<uint8_t> textureImage(const ofTexture& texture, GLenum format, int bytesPerPixel) {
        std::vector<uint8_t> image(static_cast<size_t>(bytesPerPixel) * kPixels);
        glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, image.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return image;
    }

    static GLint textureLevelParameter(const ofTexture& texture, GLenum parameter) {
        // Starts at -1, so a query that writes nothing fails the tests that expect 0 or a positive
        // size.
        GLint value = -1;
        glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, parameter, &value);
        glBindTexture(GL_TEXTURE_2D, 0);
        return value;
    }

    static std::vector<uint16_t> depthRamp() {
        std::vector<uint16_t> frame(kPixels);
        // The raw reading is (x + y) % 1093, a ramp that varies across the frame; at x 639, y 479
        // it is 1118 % 1093 = 25.
        for (int i = 0; i < kPixels; ++i) frame[i] = static_cast<uint16_t>((i % kWidth + i / kWidth) % 1093);
        return frame;
    }

    static int window;
    ofxDepthCamera camera;
};

int CameraTextureTest::window = 0;

void expectNear(const Rgb& actual, const Rgb& expected) {
    // One level of tolerance per channel absorbs rounding in tinting and filtering.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual[c], expected[c], 1) << "channel " << c;
}

TEST_F(CameraTextureTest, UpdateUploadsTheDepthImageAndTheColourImage) {
    start(false);
    deliverDepth(depthRamp());
    std::vector<uint8_t> colour(3 * kPixels);
    // Byte i is i * 13 / 7 truncated to 8 bits, so the colour varies from byte to byte; i = 20
    // gives 37.
    for (size_t i = 0; i < colour.size(); ++i) colour[i] = static_cast<uint8_t>(i * 13 / 7);
    deliverVideo(colour);
    LogCapture log;
    camera.update();
    // The depth texture is compared with the camera's own depth image, so this checks the upload,
    // not the conversion from raw depth.
    const std::vector<uint8_t> depthImage(camera.getDepthImagePixels(), camera.getDepthImagePixels() + kPixels);
    EXPECT_EQ(textureImage(camera.getDepthTextureReference(), GL_LUMINANCE, 1), depthImage);
    EXPECT_EQ(textureImage(camera.getTextureReference(), GL_RGB, 3), colour);
    EXPECT_EQ(log.text(), "");
}

TEST_F(CameraTextureTest, InfraredColourTextureIsLuminanceOfTheFirst480Rows) {
    start(true);
    EXPECT_GT(textureLevelParameter(camera.getTextureReference(), GL_TEXTURE_LUMINANCE_SIZE), 0);
    EXPECT_EQ(textureLevelParameter(camera.getTextureReference(), GL_TEXTURE_RED_SIZE), 0);
    // An infrared frame has 488 rows; the first 480 hold their row index (row 300 gives 44) and
    // the rest 0xEE, so a texture that took the extra rows would differ.
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * 488);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = i < static_cast<size_t>(kPixels) ? static_cast<uint8_t>(i / kWidth) : 0xEE;
    deliverVideo(frame);
    camera.update();
    EXPECT_EQ(textureImage(camera.getTextureReference(), GL_LUMINANCE, 1),
              std::vector<uint8_t>(frame.begin(), frame.begin() + kPixels));
}

TEST_F(CameraTextureTest, DrawingIsTintedByTheCurrentColour) {
    start(false);
    deliverDepth(uniformDepth(932));  // depth byte 127, near white
    deliverVideo(uniformRgb(200, 100, 50));
    camera.update();
    camera.drawDepthImage(0, 0, 64, 48);
    camera.draw(100, 0, 64, 48);
    // With white as the colour the panels show their images unchanged; the red tint then keeps the
    // red channel and zeroes green and blue.
    expectNear(pixelAt(30, 20), {127, 127, 127});
    expectNear(pixelAt(130, 20), {200, 100, 50});
    ofSetColor(255, 0, 0);
    camera.drawDepthImage(ofRectangle(0, 100, 64, 48));
    camera.draw(ofRectangle(100, 100, 64, 48));
    expectNear(pixelAt(30, 120), {127, 0, 0});
    expectNear(pixelAt(130, 120), {200, 0, 0});
}

TEST_F(CameraTextureTest, DrawingAtAPositionAloneUsesTheFrameSize) {
    start(false);
    deliverVideo(uniformRgb(0, 255, 0));
    camera.update();
    camera.draw(ofPoint(10, 10));
    expectNear(pixelAt(10, 10), {0, 255, 0});
    // Drawing at a point alone uses the frame size: the last pixel of a 640 by 480 image at 10,10
    // is green, one pixel past either edge is still black.
    expectNear(pixelAt(10 + kWidth - 1, 10 + kHeight - 1), {0, 255, 0});
    expectNear(pixelAt(10 + kWidth + 1, 10), {0, 0, 0});
    expectNear(pixelAt(10, 10 + kHeight + 1), {0, 0, 0});
}

TEST_F(CameraTextureTest, PanelsAreBlackBeforeTheFirstFrame) {
    ASSERT_TRUE(camera.init(false, true));
    EXPECT_EQ(textureImage(camera.getDepthTextureReference(), GL_LUMINANCE, 1), std::vector<uint8_t>(kPixels, 0));
    EXPECT_EQ(textureImage(camera.getTextureReference(), GL_RGB, 3), std::vector<uint8_t>(3 * kPixels, 0));
    // The window is cleared to white so black panels show; x 80 lies between the depth panel
    // ending at 64 and the colour panel starting at 100.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    camera.drawDepthImage(0, 0, 64, 48);
    camera.draw(100, 0, 64, 48);
    expectNear(pixelAt(30, 20), {0, 0, 0});
    expectNear(pixelAt(130, 20), {0, 0, 0});
    expectNear(pixelAt(80, 20), {255, 255, 255});
}

TEST_F(CameraTextureTest, TexturesSwitchedOffAfterAnInitWithThemAreNeitherDrawnNorUpdated) {
    start(false);
    deliverDepth(uniformDepth(932));
    deliverVideo(uniformRgb(200, 100, 50));
    camera.update();
    camera.setUseTextures(false);
    deliverVideo(uniformRgb(0, 255, 0));
    LogCapture log;
    camera.update();
    // After textures are switched off, update leaves the old upload in place and no form of
    // drawing puts anything on the black window.
    EXPECT_EQ(textureImage(camera.getTextureReference(), GL_RGB, 3), uniformRgb(200, 100, 50));
    for (const auto& [x, y] : drawInEveryForm(camera)) expectNear(pixelAt(x, y), {0, 0, 0});
    EXPECT_EQ(log.text(), "");
}

TEST_F(CameraTextureTest, ClearDeletesBothGlTextures) {
    ASSERT_TRUE(camera.init(false, true));
    // The GL names are kept before clear so the test can check afterwards that both textures were
    // deleted.
    const GLuint depthId = camera.getDepthTextureReference().getTextureId();
    const GLuint colourId = camera.getTextureReference().getTextureId();
    EXPECT_TRUE(glIsTexture(depthId));
    EXPECT_TRUE(glIsTexture(colourId));
    camera.clear();
    EXPECT_FALSE(glIsTexture(depthId));
    EXPECT_FALSE(glIsTexture(colourId));
    EXPECT_FALSE(camera.getTextureReference().isAllocated());
}

TEST_F(CameraTextureTest, ImageLargerThanTheTextureIsRefusedWithTheKitsErrorLine) {
    ofTexture texture;
    texture.allocate(4, 4, GL_LUMINANCE);
    const std::vector<uint8_t> small(16, 9), large(32, 200);
    texture.loadData(small.data(), 4, 4, GL_LUMINANCE);
    LogCapture log;
    // An upload larger than the allocation logs the error and leaves the earlier 4 by 4 contents
    // in the texture.
    texture.loadData(large.data(), 8, 4, GL_LUMINANCE);
    EXPECT_EQ(log.text(), "OF_ERROR: ofTexture: loadData - image of 8 by 4 is larger than the allocated 4 by 4\n");
    std::vector<uint8_t> kept(16);
    glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, kept.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(kept, small);
}

}  // namespace
