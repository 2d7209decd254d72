// Lookup tables, per-frame conversion and registration of the depth camera calibration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "ofxDepthCameraCalibration.h"

namespace {
using Calib = ofxDepthCameraCalibration;
constexpr int kPixels = Calib::kPixels;
// The clipping the class starts with; TearDown puts it back whenever a test changed it.
constexpr float kNearDefault = 26.845995f;
constexpr float kFarDefault = 400.0f;
// The single line a table build logs at verbose level, which tells whether a clipping change
// rebuilt the tables.
const char* const kLutLine = "OF_VERBOSE: Setting up LUT for distance and depth values.\n";
// Logged once for each table entry that is mapped with equal near and far clipping.
const char* const kMapWarning =
    "OF_WARNING: ofMap: avoiding possible divide by zero, check inputMin and inputMax\n\n";

// Every test leaves the class-wide clipping as the program starts with it.
class CalibrationTest : public testing::Test {
protected:
    // init's argument is the bytes per pixel of the image to register: 3 for colour here, 1 in the
    // infrared test.
    void SetUp() override { calib.init(3); }
    void TearDown() override {
        calib.clear();
        // Clipping is class-wide, so a change left in place would alter the tables of every later
        // test; the comparison avoids a rebuild, and its log line, when nothing changed.
        if (Calib::getNearClippingInCentimetres() != kNearDefault || Calib::getFarClippingInCentimetres() != kFarDefault)
            Calib::setClippingInCentimetres(kNearDefault, kFarDefault);
    }
    // Every pixel gets the same raw reading, so each image pixel afterwards holds that raw's entry
    // in the tables.
    void convertUniform(uint16_t raw) {
        std::vector<uint16_t> frame(kPixels, raw);
        calib.convertDepthFrame(frame.data());
    }
    // A depth pixel at a distance, and the colour pixel it is expected to take.
    struct Placed {
        int x, y;
        float distance;
        int column, row;
    };
    // The colour pixel (column, row) each placed depth pixel takes in the registration pass,
    // every other pixel having no reading, over a colour image whose pixels name their own
    // column and row.
    std::vector<std::pair<int, int>> registeredPixels(const std::vector<Placed>& placed) {
        // Column and row are packed into three bytes: the low 8 bits of each in bytes 0 and 1, the
        // high bits of the column in bits 0-1 of byte 2 and those of the row from bit 2. Column
        // 600, row 479 gives 88, 223 and 2 + 4 = 6, and the decoding below gives back 88 + 2*256 =
        // 600 and 223 + (6 >> 2)*256 = 479.
        std::vector<unsigned char> colour(3 * kPixels);
        for (int i = 0; i < kPixels; ++i) {
            colour[3 * i] = static_cast<unsigned char>(i % 640 & 255);
            colour[3 * i + 1] = static_cast<unsigned char>(i / 640 & 255);
            colour[3 * i + 2] = static_cast<unsigned char>(i % 640 >> 8 | (i / 640 >> 8) << 2);
        }
        // 2047 converts to distance 0, so every pixel but the placed ones has no reading.
        convertUniform(2047);
        // Distances are written after the conversion, so the registration pass sees these and not
        // the table values.
        for (const Placed& p : placed) calib.getDistancePixels()[p.y * 640 + p.x] = p.distance;
        const unsigned char* out = calib.getRegisteredColourPixels(colour.data());
        std::vector<std::pair<int, int>> pixels;
        for (const Placed& p : placed) {
            const unsigned char* px = out + 3 * (p.y * 640 + p.x);
            pixels.emplace_back(px[0] + (px[2] & 3) * 256, px[1] + (px[2] >> 2) * 256);
        }
        return pixels;
    }
    Calib calib;
};

struct TableRow {
    uint16_t raw;
    float distance;
    int depth;
    int inverted;
};

// Compared with ==, so each value must match to the last bit. The depth byte rises from 0 to 255
// across the clipping range and the inverted byte is 255 minus it, except at 2047, where both are
// 0; readings past 1092 give negative distances, depth 0 and inverted 255.
const TableRow kSampleTable[] = {
    {0, 26.845995f, 0, 255},      {1, 26.876925f, 0, 255},     {45, 28.293512f, 0, 255},
    {46, 28.327024f, 1, 254},     {100, 30.232412f, 2, 253},   {500, 54.691734f, 19, 236},
    {800, 115.81237f, 60, 195},   {932, 214.3799f, 128, 127},  {1000, 374.2239f, 237, 18},
    {1005, 395.72913f, 252, 3},   {1006, 400.32663f, 255, 0},  {1092, 37745.492f, 255, 0},
    {1093, -507342.72f, 0, 255},  {1094, -32863.016f, 0, 255}, {2046, -39.17145f, 0, 255},
    {2047, 0.0f, 0, 0},
};

TEST_F(CalibrationTest, SampleRawsGiveTheirDistanceAndBothDepthBytesBitForBit) {
    for (const TableRow& row : kSampleTable) {
        SCOPED_TRACE(row.raw);
        // The three tables are read directly, then the same entry is checked through a converted
        // frame in both colour settings.
        EXPECT_EQ(Calib::getDistanceTable()[row.raw], row.distance);
        EXPECT_EQ(Calib::getDepthTable()[row.raw], row.depth);
        EXPECT_EQ(Calib::getInvertedDepthTable()[row.raw], row.inverted);

        convertUniform(row.raw);
        EXPECT_EQ(calib.distanceAt(639, 479), row.distance);
        EXPECT_EQ(calib.getDepthImagePixels()[12345], row.inverted);  // near is white by default
        calib.setNearWhite(false);
        convertUniform(row.raw);
        EXPECT_EQ(calib.getDepthImagePixels()[0], row.depth);
        calib.setNearWhite(true);
    }
}

TEST_F(CalibrationTest, DefaultTablesHaveTheirShape) {
    const float* distance = Calib::getDistanceTable();
    const unsigned char* depth = Calib::getDepthTable();
    bool seen[256] = {};
    // Every raw below the no-reading word 2047.
    for (int r = 0; r < 2047; ++r) {
        seen[depth[r]] = true;
        // Distances rise with the raw everywhere but at 1093, where the table jumps from its
        // largest positive value to a large negative one.
        if (r > 0 && r != 1093) {
            EXPECT_GT(distance[r], distance[r - 1]) << r;
        }
        if (r > 0 && r <= 1092) {
            EXPECT_GE(depth[r], depth[r - 1]) << r;
        }
        // Past the far clipping and up to 1092 the depth byte is held at 255.
        if (r >= 1006 && r <= 1092) {
            EXPECT_EQ(depth[r], 255) << r;
        }
        if (r >= 1093) {
            EXPECT_EQ(depth[r], 0) << r;
        }
    }
    int distinct = 0;
    for (bool s : seen) distinct += s;
    // Only 202 of the 256 bytes occur; the depth climbs from 252 at raw 1005 straight to 255 at
    // 1006, so 253 and 254 are never reached.
    EXPECT_EQ(distinct, 202);
    EXPECT_FALSE(seen[253]);
    EXPECT_FALSE(seen[254]);
}

TEST_F(CalibrationTest, NearWhiteAndNearBlackSumTo255ExceptMissingReadings) {
    std::vector<uint16_t> frame(kPixels);
    // 7919 is odd, so i*7919 modulo 2048 runs through every raw from 0 to 2047, including the
    // no-reading word, and both branches below are reached.
    for (int i = 0; i < kPixels; ++i) frame[i] = static_cast<uint16_t>((i * 7919LL) % 2048);
    calib.convertDepthFrame(frame.data());
    // A copy, because the next conversion writes over the same image.
    std::vector<unsigned char> white(calib.getDepthImagePixels(), calib.getDepthImagePixels() + kPixels);
    calib.setNearWhite(false);
    calib.convertDepthFrame(frame.data());
    const unsigned char* black = calib.getDepthImagePixels();
    for (int i = 0; i < kPixels; ++i) {
        if (frame[i] == 2047) {
            ASSERT_EQ(white[i], 0) << i;
            ASSERT_EQ(black[i], 0) << i;
        } else {
            ASSERT_EQ(white[i] + black[i], 255) << i;
        }
    }
}

TEST_F(CalibrationTest, FrameOfMissingReadingsIsAllZeroInBothSettings) {
    for (bool nearWhite : {true, false}) {
        calib.setNearWhite(nearWhite);
        // A frame of real readings first, so zeros afterwards show the no-reading frame overwrote
        // them rather than the image being left as it was.
        convertUniform(512);
        convertUniform(2047);
        for (int i = 0; i < kPixels; ++i) {
            ASSERT_EQ(calib.getDistancePixels()[i], 0.0f) << i;
            ASSERT_EQ(calib.getDepthImagePixels()[i], 0) << i;
        }
    }
}

TEST_F(CalibrationTest, ReadingsBeyondTheTablesCountAsNoReading) {
    // Every eight pixels mix readings the tables hold with words of 2048 or more.
    std::vector<uint16_t> frame(kPixels);
    for (int i = 0; i < kPixels; ++i)
        frame[i] = i % 3 == 0 ? 932 : static_cast<uint16_t>(2048 + (i * 37) % 63488);
    frame[1] = 65535;
    for (bool nearWhite : {true, false}) {
        SCOPED_TRACE(nearWhite);
        calib.setNearWhite(nearWhite);
        calib.convertDepthFrame(frame.data());
        for (int i = 0; i < kPixels; ++i) {
            const bool held = frame[i] == 932;
            ASSERT_EQ(calib.getDistancePixels()[i], held ? 214.3799f : 0.0f) << i;
            // Raw 932 gives 127 with near white and 128 with near black, as in the sample table.
            ASSERT_EQ(calib.getDepthImagePixels()[i], held ? (nearWhite ? 127 : 128) : 0) << i;
        }
    }
}

TEST_F(CalibrationTest, NearWhiteChangeWaitsForTheNextConversion) {
    convertUniform(0);
    calib.setNearWhite(false);
    EXPECT_FALSE(calib.isNearWhite());
    // The flag alone changes: the image still holds 255 for raw 0 until the next conversion writes
    // 0.
    EXPECT_EQ(calib.getDepthImagePixels()[0], 255);
    convertUniform(0);
    EXPECT_EQ(calib.getDepthImagePixels()[0], 0);
}

TEST_F(CalibrationTest, SecondObjectNeitherRebuildsNorLogs) {
    std::vector<float> before(Calib::getDistanceTable(), Calib::getDistanceTable() + 2048);
    // Verbose capture, so even the table-build line would appear.
    LogCapture log(OF_LOG_VERBOSE);
    Calib second;
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(std::memcmp(before.data(), Calib::getDistanceTable(), sizeof(float) * 2048), 0);
    EXPECT_TRUE(second.isNearWhite());
    // The tables are shared, but the new object has no images of its own.
    EXPECT_EQ(second.getDepthImagePixels(), nullptr);
}

TEST_F(CalibrationTest, ClippingAtTheDefaultsRebuildsTheStartUpTables) {
    // Copies of the start-up tables, so the rebuild can be compared byte for byte.
    std::vector<float> distance(Calib::getDistanceTable(), Calib::getDistanceTable() + 2048);
    std::vector<unsigned char> depth(Calib::getDepthTable(), Calib::getDepthTable() + 2048);
    std::vector<unsigned char> inverted(Calib::getInvertedDepthTable(), Calib::getInvertedDepthTable() + 2048);
    LogCapture log(OF_LOG_VERBOSE);
    Calib::setClippingInCentimetres(kNearDefault, kFarDefault);
    EXPECT_EQ(log.text(), kLutLine);  // rebuilt whatever the flag was
    EXPECT_EQ(std::memcmp(distance.data(), Calib::getDistanceTable(), sizeof(float) * 2048), 0);
    EXPECT_EQ(std::memcmp(depth.data(), Calib::getDepthTable(), 2048), 0);
    EXPECT_EQ(std::memcmp(inverted.data(), Calib::getInvertedDepthTable(), 2048), 0);
}

TEST_F(CalibrationTest, EqualClippingWarnsOncePerEntryAndGivesFlatTables) {
    LogCapture log;
    Calib::setClippingInCentimetres(100, 100);
    // 2047 warnings: one for each raw below the no-reading word.
    EXPECT_EQ(countOccurrences(log.text(), kMapWarning), 2047);
    EXPECT_EQ(Calib::getNearClippingInCentimetres(), 100.0f);
    EXPECT_EQ(Calib::getFarClippingInCentimetres(), 100.0f);
    for (int r = 0; r < 2047; ++r) {
        ASSERT_EQ(Calib::getDepthTable()[r], 0) << r;
        ASSERT_EQ(Calib::getInvertedDepthTable()[r], 255) << r;
    }
    EXPECT_EQ(Calib::getDepthTable()[2047], 0);
    EXPECT_EQ(Calib::getInvertedDepthTable()[2047], 0);
}

TEST_F(CalibrationTest, NearBeyondFarReversesTheMap) {
    Calib::setClippingInCentimetres(kFarDefault, kNearDefault);
    EXPECT_EQ(Calib::getDepthTable()[0], 255);
    // Near beyond far maps the near end to 255 and the raws held at 255 by default down to 0.
    for (int r = 1006; r <= 1092; ++r) ASSERT_EQ(Calib::getDepthTable()[r], 0) << r;
    // The distances do not depend on the clipping.
    EXPECT_EQ(Calib::getDistanceTable()[932], 214.3799f);
}

TEST_F(CalibrationTest, DistanceAtTruncatesThePoint) {
    calib.getDistancePixels()[3 * 640 + 2] = 123.5f;
    calib.getDistancePixels()[4 * 640 + 3] = 999.0f;
    // Coordinates are truncated, not rounded: (2.9, 3.9) reads pixel (2, 3), not (3, 4), where 999
    // lies.
    EXPECT_EQ(calib.distanceAt(ofPoint(2.9f, 3.9f)), 123.5f);
    EXPECT_EQ(calib.distanceAt(2, 3), 123.5f);
}

TEST_F(CalibrationTest, RegistrationMatrixHoldsItsDerivedValues) {
    const float expected[4][4] = {
        {0.9998463f, -0.0014779096f, 0.017470421f, -0.01979255f},
        {0.0012635359f, 0.9999239f, 0.012275342f, 0.00085293537f},
        {-0.017487234f, -0.01225138f, 0.999772f, 0.011254616f},
        {0, 0, 0, 1},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(calib.getRegistrationMatrix()(r, c), expected[r][c]) << r << "," << c;
}

TEST_F(CalibrationTest, WorldPointFollowsThePinholeModel) {
    calib.getDistancePixels()[100 * 640 + 200] = 150.0f;
    const ofxVec3f p = calib.worldPointAt(200, 100);
    EXPECT_EQ(p.z, 1.5f);
    // 150 cm gives z = 1.5, a hundredth of it; x and y are the offset from the centre times z
    // times a factor per axis, worked out in double and rounded once to float, which the code must
    // match bit for bit.
    EXPECT_EQ(p.x, static_cast<float>((200 - double(339.3078f)) * 1.5 * 0.00168289441892896));
    EXPECT_EQ(p.y, static_cast<float>((100 - double(242.73914f)) * 1.5 * 0.0016919313269589567));
    // Giving the distance directly yields the same point as reading it from the image.
    const ofxVec3f q = calib.worldPointAt(200, 100, 1.5);
    EXPECT_EQ(q.x, p.x);
    EXPECT_EQ(q.y, p.y);
    EXPECT_EQ(q.z, p.z);
}

TEST_F(CalibrationTest, ColourCoordinateOfMissingReadingIsTheMatrixColumnProjected) {
    const ofxVec2f c = calib.colourCoordinateAt(5, 7);
    EXPECT_EQ(c.x, 0.0f);
    EXPECT_EQ(c.y, 307.31076f);
    // The floating-point overload truncates as the integer one does, and lands on the same
    // coordinate.
    const ofxVec2f p = calib.colourCoordinateAt(ofxVec2f(5.9f, 7.9f));
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
}

TEST_F(CalibrationTest, RegistrationPassBlanksMissingReadingsAndHoldsProjectionsInside) {
    std::vector<unsigned char> colour(3 * kPixels);
    for (int i = 0; i < kPixels; ++i) {
        // Each colour pixel names its own column and row.
        const int column = i % 640, row = i / 640;
        colour[3 * i] = static_cast<unsigned char>(column & 255);
        colour[3 * i + 1] = static_cast<unsigned char>(row & 255);
        colour[3 * i + 2] = static_cast<unsigned char>(100 + (column >> 8) + ((row >> 8) << 2));
    }
    // Undo the packing above, with 100 taken off the third byte first.
    auto columnOf = [](const unsigned char* px) { return px[0] + ((px[2] - 100) & 3) * 256; };
    auto rowOf = [](const unsigned char* px) { return px[1] + ((px[2] - 100) >> 2) * 256; };
    convertUniform(800);  // 115.8 cm everywhere
    calib.getDistancePixels()[0] = 0;   // pixel (0, 0): no reading
    calib.getDistancePixels()[1] = 1;   // pixel (1, 0): 1 cm, projects far left of the colour image
    const unsigned char* out = calib.getRegisteredColourPixels(colour.data());

    // A pixel with no reading is blanked to black in all three bytes.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(columnOf(out + 3), 0) << "column clamped to 0";

    // Any other pixel takes the colour pixel of its registered coordinate, the offset from the
    // colour centre rounded before the centre's whole part is added back.
    const int x = 320, y = 240;
    const ofxVec2f c = calib.colourCoordinateAt(x, y);
    const unsigned char* px = out + 3 * (y * 640 + x);
    // std::lround rounds halves away from zero.
    EXPECT_EQ(columnOf(px), std::lround(c.x - 328.94272) + 328);
    EXPECT_EQ(rowOf(px), std::lround(c.y - 267.48068) + 267);
}

TEST_F(CalibrationTest, RegistrationTurnsDepthPixelsByTheRotationOntoTheirColourPixels) {
    // Worked out apart from this code, in double precision: the world point of the depth pixel,
    // less the translation, turned by the transposed rotation, projected, rounded, centred.
    // Without the rotation each of these would land 6 to 14 pixels away.
    const std::vector<Placed> pairs = {
        {0, 0, 150, 35, 62},      {100, 400, 300, 122, 412}, {500, 60, 80, 466, 114},
        {200, 300, 120, 206, 324}, {320, 240, 300, 317, 271},
    };
    // All five pairs go through one pass, every other pixel having no reading.
    const std::vector<std::pair<int, int>> pixels = registeredPixels(pairs);
    for (size_t i = 0; i < pairs.size(); ++i)
        EXPECT_EQ(pixels[i], std::make_pair(pairs[i].column, pairs[i].row)) << pairs[i].x << "," << pairs[i].y;
}

TEST_F(CalibrationTest, ProjectionsBeyondTheImageAreHeldAtEachOfItsEdges) {
    // Negative distances (readings past 1092) put the world point behind the camera, where
    // the projection lands far outside the colour image: the two pixels below overshoot the
    // right edge and the top, and the left edge and the bottom.
    const std::vector<Placed> cases = {{320, 0, -2, 639, 0}, {0, 0, -1, 0, 479}};
    const std::vector<std::pair<int, int>> pixels = registeredPixels(cases);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Placed& b = cases[i];
        SCOPED_TRACE(testing::Message() << b.x << "," << b.y << " at " << b.distance << " cm");
        const ofxVec2f c = calib.colourCoordinateAt(b.x, b.y);
        // colourCoordinateAt returns the held coordinates too, not only the registration pass.
        EXPECT_EQ(c.x, static_cast<float>(b.column));
        EXPECT_EQ(c.y, static_cast<float>(b.row));
        EXPECT_EQ(pixels[i], std::make_pair(b.column, b.row));
    }
}

TEST_F(CalibrationTest, InfraredRegistrationCopiesOneBytePerPixel) {
    calib.clear();
    calib.init(1);
    // Every infrared byte is 77, so a 0 in the output can come only from blanking.
    std::vector<unsigned char> ir(kPixels, 77);
    convertUniform(800);
    calib.getDistancePixels()[0] = 0;
    const unsigned char* out = calib.getRegisteredColourPixels(ir.data());
    // Pixel 0 has no reading and is blanked; the rest take the one byte 77.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 77);
    EXPECT_EQ(out[kPixels - 1], 77);
}

TEST_F(CalibrationTest, WithoutImagesLookupsFindNoReadingAndThePassGivesNothing) {
    // With the images released, lookups answer as for no reading and the registration pass returns
    // null.
    calib.clear();
    EXPECT_EQ(calib.distanceAt(5, 7), 0.0f);
    EXPECT_EQ(calib.distanceAt(ofPoint(5.5f, 7.5f)), 0.0f);
    EXPECT_EQ(calib.worldPointAt(5, 7), ofxVec3f(0, 0, 0));
    const ofxVec2f c = calib.colourCoordinateAt(5, 7);
    EXPECT_EQ(c.x, 0.0f);
    EXPECT_EQ(c.y, 307.31076f);
    std::vector<unsigned char> colour(3 * kPixels);
    EXPECT_EQ(calib.getRegisteredColourPixels(colour.data()), nullptr);
}

TEST_F(CalibrationTest, ClearThenInitGivesZeroedImages) {
    convertUniform(500);
    calib.clear();
    EXPECT_EQ(calib.getDepthImagePixels(), nullptr);
    EXPECT_EQ(calib.getDistancePixels(), nullptr);
    calib.clear();  // twice in a row: nothing to release
    // Images made by init after clear start at zero, not at the frame converted before.
    calib.init(3);
    for (int i = 0; i < kPixels; ++i) {
        ASSERT_EQ(calib.getDepthImagePixels()[i], 0) << i;
        ASSERT_EQ(calib.getDistancePixels()[i], 0.0f) << i;
    }
}
}  // namespace
