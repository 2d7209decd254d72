// The kit's runner end to end: the probe program runs under X ($DISPLAY) and records every
// call the kit makes; these tests drive it with xdotool and read the record back. Every
// interaction names the probe's own window, so probes of tests running in parallel on the
// same display never disturb one another.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {
using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// Generous: a healthy run meets every condition within a second or two.
constexpr std::chrono::seconds kPatience(30);

bool startsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

int indexOf(const Lines& lines, const std::string& line) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == line) return static_cast<int>(i);
    return -1;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// One run of the probe program, killed at the end of the test if it still runs.
class Probe {
public:
    explicit Probe(const std::vector<std::string>& sizes) {
        char pattern[] = "/tmp/runner_test.XXXXXX";
        folder = mkdtemp(pattern);
        record = folder + "/record.txt";
        std::vector<std::string> args{RUNNER_PROBE, record};
        args.insert(args.end(), sizes.begin(), sizes.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (folder + "/out.txt").c_str(), O_WRONLY | O_CREAT, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (folder + "/err.txt").c_str(), O_WRONLY | O_CREAT, 0644);
        if (posix_spawn(&pid, RUNNER_PROBE, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Probe() {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::system(("rm -rf '" + folder + "'").c_str());
    }

    Lines lines() const {
        Lines out;
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    // Polls the record until the condition holds; false when it never did.
    bool waitFor(const std::function<bool(const Lines&)>& condition) const {
        for (const auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
            if (condition(lines())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return condition(lines());
    }
    bool waitForLine(const std::string& line) const {
        return waitFor([&](const Lines& l) { return indexOf(l, line) >= 0; });
    }
    // Waits for the first frame: the window is mapped and takes input from then on.
    bool waitForFirstFrame() {
        if (!waitFor([](const Lines& l) {
                for (const std::string& line : l)
                    if (startsWith(line, "draw ")) return true;
                return false;
            }))
            return false;
        for (const std::string& line : lines())
            if (startsWith(line, "setup ")) windowId = std::stoul(line.substr(line.rfind(' ') + 1));
        return windowId != 0;
    }

    // Exit status, or -1 when the probe did not end normally in time.
    int waitForExit() {
        for (const auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    // Synthetic events sent to the probe's window itself, wherever the focus is.
    bool xdotool(const std::string& action, const std::string& what) const {
        const std::string command =
            "xdotool " + action + " --window " + std::to_string(windowId) + " " + what + " 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }

    unsigned long window() const { return windowId; }
    std::string diagnostics() const {
        return "record:\n" + readFile(record) + "stdout:\n" + readFile(folder + "/out.txt") + "stderr:\n" +
               readFile(folder + "/err.txt");
    }
    bool started() const { return pid > 0; }

private:
    std::string folder, record;
    pid_t pid = -1;
    bool exited = false;
    unsigned long windowId = 0;
};

class RunnerTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server in $DISPLAY";
    }
    // Ends a probe as a person would, with ESC. xdotool's own status is no measure here: the
    // window may be gone before it sends the key's release.
    static void endWithEscape(Probe& probe) {
        probe.xdotool("key", "Escape");
        EXPECT_EQ(probe.waitForExit(), 0) << probe.diagnostics();
    }
};

TEST_F(RunnerTest, SetupRunsOnceThenUpdateOnceThenTheFrames) {
    Probe probe({"320", "240"});
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(probe.waitForFirstFrame()) << probe.diagnostics();
    ASSERT_TRUE(probe.waitForLine("update 3")) << probe.diagnostics();
    const Lines lines = probe.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "construct");
    // The probe's constructor sets the mouse position to -7: the runner resets it.
    EXPECT_EQ(lines[1], "setup mouse 0 0 window " + std::to_string(probe.window()));
    EXPECT_EQ(lines[2], "update 1");
    int setups = 0, firstDraw = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        setups += startsWith(lines[i], "setup ");
        if (firstDraw < 0 && startsWith(lines[i], "draw ")) firstDraw = static_cast<int>(i);
    }
    EXPECT_EQ(setups, 1);
    EXPECT_GT(firstDraw, 2) << "no frame before setup and the first update";
    endWithEscape(probe);
}

TEST_F(RunnerTest, WindowTakesTheAskedSizeAndDrawsInPixelsFromTheTopLeft) {
    struct Case {
        std::vector<std::string> sizes;
        int width, height;
    } cases[] = {
        {{"320", "240"}, 320, 240},
        // Opened at one size, reshaped in setup.
        {{"320", "240", "400", "300"}, 400, 300},
    };
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        Probe probe(c.sizes);
        ASSERT_TRUE(probe.waitForFirstFrame()) << probe.diagnostics();
        std::string frame;
        ASSERT_TRUE(probe.waitFor([&](const Lines& lines) {
            for (const std::string& line : lines)
                if (startsWith(line, "draw ") && line.find(" " + size + " ") != std::string::npos) frame = line;
            return !frame.empty();
        })) << size << "\n" << probe.diagnostics();

        char id[32];
        std::snprintf(id, sizeof id, "0x%lx ", probe.window());
        std::string entry;
        std::istringstream tree(commandOutput("xwininfo -root -children"));
        for (std::string line; std::getline(tree, line);)
            if (line.find(id) != std::string::npos) entry = line;
        EXPECT_NE(entry.find(" " + size + "+"), std::string::npos) << entry;

        EXPECT_GE(indexOf(probe.lines(), "resize " + std::to_string(c.width) + " " + std::to_string(c.height)), 0);
        // The probe draws a marker in the top left corner over the background it set.
        EXPECT_NE(frame.find("topleft 200,30,60 bottomleft 10,120,250 topright 10,120,250 bottomright 10,120,250"),
                  std::string::npos)
            << frame;
        endWithEscape(probe);
    }
}

TEST_F(RunnerTest, FrameRateStaysAtTheCapOfSixtyCutToWholeMilliseconds) {
    Probe probe({"160", "120"});
    ASSERT_TRUE(probe.waitForFirstFrame()) << probe.diagnostics();
    std::string measure;
    ASSERT_TRUE(probe.waitFor([&](const Lines& lines) {
        for (const std::string& line : lines)
            if (startsWith(line, "fps ")) measure = line;
        return !measure.empty();
    })) << probe.diagnostics();
    const double fps = std::stod(measure.substr(4));
    // Frames last at least 16 ms, so the smoothed measure can never pass 1000 / 16.
    EXPECT_LE(fps, 62.5 + 1e-3);
    EXPECT_GT(fps, 40.0);
    endWithEscape(probe);
}

TEST_F(RunnerTest, KeysReachTheApplicationWithTheirCodes) {
    struct Case {
        const char* keysym;
        int code;
    } cases[] = {
        {"a", 97}, {"A", 65}, {"space", 32}, {"Up", 357}, {"Down", 359}, {"F1", 257},
    };
    Probe probe({"160", "120"});
    ASSERT_TRUE(probe.waitForFirstFrame()) << probe.diagnostics();
    for (const Case& c : cases) {
        ASSERT_TRUE(probe.xdotool("key", c.keysym)) << c.keysym;
        EXPECT_TRUE(probe.waitFor([&](const Lines& lines) {
            const int press = indexOf(lines, "press " + std::to_string(c.code));
            const int release = indexOf(lines, "release " + std::to_string(c.code));
            return press >= 0 && release > press;
        })) << c.keysym << "\n" << probe.diagnostics();
    }
    endWithEscape(probe);
}

TEST_F(RunnerTest, EscapeEndsTheProcessWithStatusZeroAfterExitAndTheDestructor) {
    Probe probe({"160", "120"});
    ASSERT_TRUE(probe.waitForFirstFrame()) << probe.diagnostics();
    endWithEscape(probe);
    const Lines lines = probe.lines();
    ASSERT_GE(lines.size(), 4u);
    const Lines tail(lines.end() - 4, lines.end());
    EXPECT_EQ(tail, (Lines{"press 27", "exit", "exit event", "destroy"})) << probe.diagnostics();
}

TEST_F(RunnerTest, AClickReachesPressThenBothReleasesWithTheMousePositionSet) {
    Probe probe({"160", "120"});
    ASSERT_TRUE(probe.waitForFirstFrame()) << probe.diagnostics();
    ASSERT_TRUE(probe.xdotool("click", "1"));
    ASSERT_TRUE(probe.waitForLine("mouse release")) << probe.diagnostics();
    const Lines lines = probe.lines();
    int press = -1;
    for (size_t i = 0; i < lines.size(); ++i)
        if (startsWith(lines[i], "mouse press ")) press = static_cast<int>(i);
    ASSERT_GE(press, 0) << probe.diagnostics();
    // "mouse press X Y 0 at X Y": left button, position written before the call.
    std::istringstream fields(lines[press].substr(12));
    int x, y, button, atX, atY;
    std::string at;
    fields >> x >> y >> button >> at >> atX >> atY;
    EXPECT_EQ(button, 0);
    EXPECT_EQ(atX, x);
    EXPECT_EQ(atY, y);
    const std::string released = "mouse release " + std::to_string(x) + " " + std::to_string(y) + " 0 at " +
                                 std::to_string(x) + " " + std::to_string(y);
    const int release = indexOf(lines, released);
    EXPECT_GT(release, press) << probe.diagnostics();
    EXPECT_EQ(indexOf(lines, "mouse release"), release + 1) << probe.diagnostics();
    endWithEscape(probe);
}
}  // namespace
