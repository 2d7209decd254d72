// The view link under load: /refresh.kml built by the application's handler against a static
// file of the same bytes served from data/ by the same server, at 8 concurrent kept-alive
// connections on loopback, in one run, so the ratio is measured on one machine at one time.
// The server's console lines go to /dev/null; the results are written on the error stream.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <Poco/Delegate.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "kit/HttpClient.h"
#include "ofxHTTPServer.h"
#include "testApp.h"

namespace {
constexpr int kConnections = 8;
constexpr int kRequestsPerConnection = 50;  // per iteration
using Clock = std::chrono::steady_clock;

struct Figures {
    double requestsPerSecond = 0;
    double medianMicros = 0;
    double p99Micros = 0;
};
std::map<std::string, Figures> results;

// A working directory with the shipped template and a file of the very bytes of the view.
struct Workplace {
    std::filesystem::path dir;
    std::string viewText;
    Workplace() {
        char pattern[] = "/tmp/globe-bench-XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::create_directory(dir / "data");
        std::filesystem::current_path(dir);
    }
    ~Workplace() { std::filesystem::remove_all(dir); }
};

// The application object as the server's thread meets it: the template read, the traveller
// at a preset. No window and no camera: the handler needs neither.
struct ViewServer {
    Workplace place;
    testApp app;
    ofxHTTPServer server;
    unsigned port = freeLoopbackPort();

    ViewServer() {
        std::ifstream in(std::string(PROJECT_DATA_DIR) + "/refresh.kml", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        app.viewTemplate = text.str();
        app.position = ofPoint(139.81747f, 35.63279f, 1234.5f);
        app.view = ofPoint(308.21948f, 56.4825f, -0.0f);
        place.viewText = testApp::buildViewText(app.viewTemplate, app.position, app.view);
        std::ofstream(place.dir / "data/view-copy.xml", std::ios::binary) << place.viewText;
        server.setCallbackExtension("kml");
        server.getEvent += Poco::Delegate<testApp, ofxHTTPServerResponse, false>(&app, &testApp::handleViewRequest);
        server.start(port);
    }
    ~ViewServer() {
        server.stop();
        server.getEvent -= Poco::Delegate<testApp, ofxHTTPServerResponse, false>(&app, &testApp::handleViewRequest);
    }
};

double percentile(std::vector<double>& sorted, double p) {
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())))];
}

void runLoad(benchmark::State& state, const std::string& target) {
    static ViewServer viewServer;
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::vector<HttpConnection> connections;
    for (int c = 0; c < kConnections; ++c) connections.emplace_back(viewServer.port);

    std::vector<std::vector<double>> latencies(kConnections);
    bool broken = false;
    double seconds = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        std::vector<std::thread> clients;
        std::vector<char> failed(kConnections, 0);
        for (int c = 0; c < kConnections; ++c) {
            clients.emplace_back([&, c] {
                for (int i = 0; i < kRequestsPerConnection; ++i) {
                    const Clock::time_point sent = Clock::now();
                    if (!connections[c].send(request)) failed[c] = 1;
                    const std::string reply = connections[c].takeReply();
                    latencies[c].push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
                    if (reply.compare(0, 12, "HTTP/1.1 200") != 0 ||
                        reply.compare(reply.size() - viewServer.place.viewText.size(), std::string::npos,
                                      viewServer.place.viewText) != 0)
                        failed[c] = 1;
                }
            });
        }
        for (std::thread& client : clients) client.join();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        broken = broken || std::count(failed.begin(), failed.end(), 1) > 0;
    }
    if (broken) {
        state.SkipWithError("a request failed or was answered with other bytes");
        return;
    }
    std::vector<double> all;
    for (const auto& some : latencies) all.insert(all.end(), some.begin(), some.end());
    std::sort(all.begin(), all.end());
    Figures figures;
    figures.requestsPerSecond = static_cast<double>(all.size()) / seconds;
    figures.medianMicros = percentile(all, 0.5);
    figures.p99Micros = percentile(all, 0.99);
    results[target] = figures;
    state.counters["req_per_s"] = figures.requestsPerSecond;
    state.counters["median_us"] = figures.medianMicros;
    state.counters["p99_us"] = figures.p99Micros;
    state.counters["bytes"] = static_cast<double>(viewServer.place.viewText.size());
}

void BM_RefreshView(benchmark::State& state) { runLoad(state, "/refresh.kml"); }
void BM_StaticFileOfTheSameSize(benchmark::State& state) { runLoad(state, "/view-copy.xml"); }

BENCHMARK(BM_StaticFileOfTheSameSize)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshView)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Every request prints its headers and every view its trace line: out of the results' way.
    std::fflush(stdout);
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, STDOUT_FILENO);
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto view = results.find("/refresh.kml"), file = results.find("/view-copy.xml");
    if (view != results.end() && file != results.end())
        std::cerr << "refresh.kml against the static file: "
                  << view->second.requestsPerSecond / file->second.requestsPerSecond << " of its requests per second, " << view->second.medianMicros / file->second.medianMicros
                  << " times its median latency, " << view->second.p99Micros / file->second.p99Micros
                  << " times its p99\n";
    benchmark::Shutdown();
    return 0;
}
