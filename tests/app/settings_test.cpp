// The settings file and whole-file reading, over real files in a temporary working directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "TempWorkDir.h"
#include "testApp.h"

namespace {
using Values = std::array<int, 8>;
// Entries are stored by their position in the file, not by their name, so this order is the slot
// order: near, far, sens, tilt, maxAlt, speed, gain, tiltAlt.
const Values kDefaults = {230, 70, 80, 0, 8000, 30, 1500000, 5000};

class SettingsTest : public TempWorkDir {
protected:
    // What start-up has set when it reads the file.
    void setDefaults() {
        Values v = kDefaults;
        app.nearLimit = v[0];
        app.farLimit = v[1];
        app.sensitivity = v[2];
        app.cameraTilt = v[3];
        app.maxAltitude = v[4];
        app.speedFactor = v[5];
        app.altitudeGainDivisor = v[6];
        app.tiltAltitudeScale = v[7];
    }
    // Returns the members in the same slot order as kDefaults, so a whole Values can be compared
    // element by element.
    Values values() const {
        return {app.nearLimit,   app.farLimit,    app.sensitivity,         app.cameraTilt,
                app.maxAltitude, app.speedFactor, app.altitudeGainDivisor, app.tiltAltitudeScale};
    }
    // Each load starts from start-up's values, so a case shows only what the file changed. Both
    // streams are captured before the call and read back after it: applied entries are echoed on
    // standard output, while the read notice and any refusal go to the error stream.
    void load() {
        setDefaults();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        app.loadPreferences();
        echo = testing::internal::GetCapturedStdout();
        errors = testing::internal::GetCapturedStderr();
    }

    testApp app;
    std::string echo, errors;
};

// The notice readWholeFile prints on a successful open. Every loaded file's error output starts
// with it, byte for byte.
const char* const kRead = "succed to read File - data/preferences.txt - \n";

// Builds the expected values by overwriting chosen slots of the defaults. For example, with({{1,
// 5}}) gives {230, 5, 80, 0, 8000, 30, 1500000, 5000}.
Values with(std::initializer_list<std::pair<int, int>> changes) {
    Values v = kDefaults;
    for (auto [index, value] : changes) v[index] = value;
    return v;
}

// One file text, with the slot values and the standard-output echo it should produce.
struct FileCase {
    const char* name;
    std::string file;
    Values expected;
    std::string echo;
};

const std::string kEightLines =
    "near=200\nfar=60\nsens=50\ntilt=10\nmaxAlt=9000\nspeed=20\ngain=1000000\ntiltAlt=4000\n";
const Values kEight = {200, 60, 50, 10, 9000, 20, 1000000, 4000};
// Each applied entry echoes as "slot::name : value", with the name exactly as written before the
// equals sign.
const std::string kEightEcho =
    "0::near : 200\n1::far : 60\n2::sens : 50\n3::tilt : 10\n4::maxAlt : 9000\n5::speed : 20\n"
    "6::gain : 1000000\n7::tiltAlt : 4000\n";

// Semicolons and line ends separate entries, and a run of them counts as one cut. Any other piece,
// even a lone "\r", spaces or a malformed entry, still uses up a slot index. So in
// "near=200;\r\nfar=60" the "\r" takes slot 1 and far lands in slot 2. Values keep only their
// leading integer: "3.7" gives 3, "12abc" gives 12 and "+7" gives 7.
const FileCase kFileCases[] = {
    {"EightLines", kEightLines, kEight, kEightEcho},
    {"OneLineWithSemicolons", "near=200;far=60;sens=50;tilt=10;maxAlt=9000;speed=20;gain=1000000;tiltAlt=4000", kEight,
     kEightEcho},
    {"RunsOfSeparatorsCutOnce", ";;\n\nnear=200;\n\nfar=60;;\n;sens=50\n\n\n", with({{0, 200}, {1, 60}, {2, 50}}),
     "0::near : 200\n1::far : 60\n2::sens : 50\n"},
    {"SpacesOnlyLineTakesAnIndex", "   \nfar=5\n", with({{1, 5}}), "1::far : 5\n"},
    {"CarriageReturnsEndTheDigits", "near=200\r\nfar=60\r\nsens=50\r\n", with({{0, 200}, {1, 60}, {2, 50}}),
     "0::near : 200\n1::far : 60\n2::sens : 50\n"},
    {"EmptyLineInCrLfFileTakesAnIndex", "near=200\r\n\r\nsens=50\r\n", with({{0, 200}, {2, 50}}),
     "0::near : 200\n2::sens : 50\n"},
    {"CrLfAfterSemicolonLeavesAnEntryOfItsOwn", "near=200;\r\nfar=60;\r\nsens=50;\r\n",
     with({{0, 200}, {2, 60}, {4, 50}}), "0::near : 200\n2::far : 60\n4::sens : 50\n"},
    {"FractionStoresItsWholePart", "near=3.7", with({{0, 3}}), "0::near : 3\n"},
    {"DigitsFollowedByText", "near=12abc", with({{0, 12}}), "0::near : 12\n"},
    {"SpacesAroundTheEqualsSign", "near = 12", with({{0, 12}}), "0::near  : 12\n"},
    {"TwoEqualsSignsActAsOne", "near==12", with({{0, 12}}), "0::near : 12\n"},
    {"ThirdPieceIsIgnored", "near=12=99", with({{0, 12}}), "0::near : 12\n"},
    {"NegativeValuesAreStoredAsRead", "near=300\nfar=-4\nsens=+7\ntilt=45", with({{0, 300}, {1, -4}, {2, 7}, {3, 45}}),
     "0::near : 300\n1::far : -4\n2::sens : 7\n3::tilt : 45\n"},
    {"MalformedEntriesAreSkippedButCounted", "=5\nfar=\nsens\nnotanumber=x\nmaxAlt=- 3\nspeed=25",
     with({{5, 25}}), "5::speed : 25\n"},
    {"NegativeDivisorsAreStoredAsRead", "near=1\nfar=2\nsens=3\ntilt=4\nmaxAlt=-5\nspeed=6\ngain=-1\ntiltAlt=-2",
     {1, 2, 3, 4, -5, 6, -1, -2},
     "0::near : 1\n1::far : 2\n2::sens : 3\n3::tilt : 4\n4::maxAlt : -5\n5::speed : 6\n6::gain : -1\n7::tiltAlt : -2\n"},
    {"NinthEntryIsEchoedAndIgnored", kEightLines + "extra=77\n", kEight, kEightEcho + "8::extra : 77\n"},
    // Nothing to keep and nothing refused: echoed as far as an int goes.
    {"NinthEntryBeyondTheIntRangeIsEchoedAndIgnored", kEightLines + "extra=99999999999\n", kEight,
     kEightEcho + "8::extra : 2147483647\n"},
    {"EmptyFile", "", kDefaults, ""},
    {"OnlySeparators", ";;\n;\n", kDefaults, ""},
};

// Lets gtest print a parameter as its case name instead of dumping its bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class SettingsFileTest : public SettingsTest, public testing::WithParamInterface<FileCase> {};

// Every case here opens and reads the file, so the error stream holds only the read notice.
TEST_P(SettingsFileTest, StoresByIndexAndEchoesAppliedEntries) {
    writeFile("data/preferences.txt", GetParam().file);
    load();
    EXPECT_EQ(values(), GetParam().expected);
    EXPECT_EQ(echo, GetParam().echo);
    EXPECT_EQ(errors, kRead);
}

// The fourth argument names each instantiated test after its case, so the names must be unique and
// usable as identifiers.
INSTANTIATE_TEST_SUITE_P(Files, SettingsFileTest, testing::ValuesIn(kFileCases),
                         [](const testing::TestParamInfo<FileCase>& info) { return info.param.name; });

// The text is applied without a file, to the two streams given. The zero maxAlt in slot 4 is
// refused and reported, while slots 0 to 3 still apply.
TEST_F(SettingsTest, TextAppliesAsTheFileDoesWithItsOwnOutputs) {
    setDefaults();
    std::FILE* echoFile = std::tmpfile();
    std::FILE* errorFile = std::tmpfile();
    app.applyPreferences("near=200\nfar=60\nsens=50\ntilt=10\nmaxAlt=0\n", echoFile, errorFile);
    EXPECT_EQ(values(), with({{0, 200}, {1, 60}, {2, 50}, {3, 10}}));
    // After the writes each stream sits at its end, so ftell gives the byte count. Rewinding lets
    // the whole stream be read back, and the stream is closed here, so each can be read only once.
    auto contents = [](std::FILE* file) {
        std::string text(static_cast<size_t>(std::ftell(file)), '\0');
        std::rewind(file);
        text.resize(std::fread(text.data(), 1, text.size(), file));
        std::fclose(file);
        return text;
    };
    EXPECT_EQ(contents(echoFile), "0::near : 200\n1::far : 60\n2::sens : 50\n3::tilt : 10\n");
    EXPECT_EQ(contents(errorFile), "Setting 4 (maxAlt) refused: must not be 0; keeping 8000\n");
}

// A missing file leaves every default, echoes nothing and prints only the open failure.
TEST_F(SettingsTest, MissingFileKeepsTheDefaultsAndSaysSo) {
    load();
    EXPECT_EQ(values(), kDefaults);
    EXPECT_EQ(echo, "");
    EXPECT_EQ(errors, "File - data/preferences.txt - could not be opened.\n");
}

// Like FileCase, plus the refusal line expected after the read notice.
struct RefusedCase {
    const char* name;
    std::string file;
    Values expected;
    std::string echo;
    std::string error;
};

// Values that would make the travel arithmetic divide by zero, or that do not fit an int,
// keep the default and are reported; the other entries still apply.
const RefusedCase kRefusedCases[] = {
    {"ZeroMaximumAltitude", "a=1\nb=2\nc=3\nd=4\nmaxAlt=0\nspeed=9", with({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {5, 9}}),
     "0::a : 1\n1::b : 2\n2::c : 3\n3::d : 4\n5::speed : 9\n", "Setting 4 (maxAlt) refused: must not be 0; keeping 8000\n"},
    {"ZeroGainDivisor", "1=1;2=2;3=3;4=4;5=5;6=6;gain=0", with({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}),
     "0::1 : 1\n1::2 : 2\n2::3 : 3\n3::4 : 4\n4::5 : 5\n5::6 : 6\n",
     "Setting 6 (gain) refused: must not be 0; keeping 1500000\n"},
    {"ZeroTiltScale", "1=1;2=2;3=3;4=4;5=5;6=6;7=7;tiltAlt=-0", with({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}),
     "0::1 : 1\n1::2 : 2\n2::3 : 3\n3::4 : 4\n4::5 : 5\n5::6 : 6\n6::7 : 7\n",
     "Setting 7 (tiltAlt) refused: must not be 0; keeping 5000\n"},
    {"BeyondTheIntRange", "near=2147483648\nfar=-2147483648", with({{1, -2147483647 - 1}}), "1::far : -2147483648\n",
     "Setting 0 (near) refused: beyond the integer range; keeping 230\n"},
    {"FarBeyondTheIntRange", "near=99999999999999999999999", kDefaults, "",
     "Setting 0 (near) refused: beyond the integer range; keeping 230\n"},
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedSettingTest : public SettingsTest, public testing::WithParamInterface<RefusedCase> {};

// A refusal adds one line to the error stream but does not stop the entries that follow it.
TEST_P(RefusedSettingTest, KeepsTheDefaultAndReportsIt) {
    writeFile("data/preferences.txt", GetParam().file);
    load();
    EXPECT_EQ(values(), GetParam().expected);
    EXPECT_EQ(echo, GetParam().echo);
    EXPECT_EQ(errors, kRead + GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Values, RefusedSettingTest, testing::ValuesIn(kRefusedCases),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// maxAlt is given 5 so that only slots that are not divisors are zero. Those zeros are kept, not
// refused.
TEST_F(SettingsTest, ZeroIsAcceptedWhereNothingDividesByIt) {
    writeFile("data/preferences.txt", "near=0\nfar=0\nsens=0\ntilt=0\nmaxAlt=5\nspeed=0");
    load();
    EXPECT_EQ(values(), with({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 5}, {5, 0}}));
}

// Seven bytes, including a NUL, a 0xff and a CR. The length constructor keeps the NUL, so the
// check fails if the read stops at NUL or translates line ends.
TEST_F(SettingsTest, WholeFileKeepsNulAnd255Bytes) {
    const std::string bytes("a\0b\xff\r\nc", 7);
    writeFile("data/blob.bin", bytes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(app.readWholeFile("data/blob.bin"), bytes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "succed to read File - data/blob.bin - \n");
}

TEST_F(SettingsTest, EmptyFileReadsAsEmptyTextWithSuccess) {
    writeFile("data/empty.kml", "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(app.readWholeFile("data/empty.kml"), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "succed to read File - data/empty.kml - \n");
}

// A missing file and an empty one both read as "". Only the error line tells them apart.
TEST_F(SettingsTest, MissingFileReadsAsEmptyText) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(app.readWholeFile("data/none.kml"), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "File - data/none.kml - could not be opened.\n");
}
// ---- What counts as a file ----------------------------------------------------------------

// Only what resolves to a regular file is read; whatever else stands at the path reads as a
// missing file. A read that never ends would hold start-up for good: rather than hang, the test
// process then ends with a message.
template <typename Result>
Result mustEnd(std::future<Result> work, const std::string& what) {
    // Ten seconds is the limit for the read. A read blocked on a FIFO would otherwise never
    // return.
    if (work.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // On standard output: the error stream is being captured.
        std::printf("%s did not end\n", what.c_str());
        // _Exit does not flush stdio buffers, so the message is flushed first.
        std::fflush(stdout);
        // _Exit ends the process without destructors. The std::async future's destructor would
        // otherwise block on the stuck thread.
        std::_Exit(1);
    }
    // Returns the result, or rethrows whatever the work threw.
    return work.get();
}

class FileKindTest : public SettingsTest {
protected:
    // The read runs on its own thread so that a blocked open can be caught by mustEnd. Stderr
    // capture covers the whole process, so the worker thread's message is still caught.
    std::string readGuarded(const char* path) {
        testing::internal::CaptureStderr();
        std::string text = mustEnd(std::async(std::launch::async, [&] { return app.readWholeFile(path); }),
                                   std::string("reading ") + path);
        errors = testing::internal::GetCapturedStderr();
        return text;
    }
};

TEST_F(FileKindTest, SymbolicLinkToARegularFileIsFollowed) {
    writeFile("elsewhere.kml", "<kml/>");
    // The link's target is an absolute path outside data, so only following the link finds the
    // text.
    std::filesystem::create_symlink(dir / "elsewhere.kml", dir / "data" / "Tavik.kml");
    EXPECT_EQ(readGuarded("data/Tavik.kml"), "<kml/>");
    EXPECT_EQ(errors, "succed to read File - data/Tavik.kml - \n");
}

TEST_F(FileKindTest, AnythingButARegularFileReadsAsMissing) {
    // Opening a FIFO for reading blocks until a writer appears, and none ever does here.
    ASSERT_EQ(mkfifo((dir / "data" / "fifo").c_str(), 0600), 0);
    // A relative link target resolves against the link's own directory, here data/fifo.
    std::filesystem::create_symlink("fifo", dir / "data" / "link_to_fifo");
    // /dev/zero is a character device that yields zero bytes without end.
    std::filesystem::create_symlink("/dev/zero", dir / "data" / "zeros");
    std::filesystem::create_directory(dir / "data" / "folder");
    std::filesystem::create_symlink("nowhere", dir / "data" / "dangling");
    for (const char* path : {"data/fifo", "data/link_to_fifo", "data/zeros", "data/folder", "data/dangling"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(readGuarded(path), "");
        EXPECT_EQ(errors, std::string("File - ") + path + " - could not be opened.\n");
    }
}

TEST_F(FileKindTest, SettingsFifoKeepsTheDefaults) {
    ASSERT_EQ(mkfifo((dir / "data" / "preferences.txt").c_str(), 0600), 0);
    setDefaults();
    testing::internal::CaptureStderr();
    // loadPreferences returns nothing; mustEnd works for a void future too, since get() then
    // returns void.
    mustEnd(std::async(std::launch::async, [&] { app.loadPreferences(); }), "loading the settings");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "File - data/preferences.txt - could not be opened.\n");
    EXPECT_EQ(values(), kDefaults);
}
}  // namespace
