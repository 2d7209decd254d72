// The console lines the HTTP server writes for each request (its headers and its route), through
// the server's own line writer, which shows control bytes escaped, against fprintf of the same
// texts into the same stream, in one run, so the ratio is measured on one machine at one time.
// The stream is /dev/null, flushed after each request as the server flushes stdout. Also the
// heap allocations per request of the line writer, and its cost when a request does hold
// control bytes. Results are written on the error stream.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "allocation_count.h"
#include "ofxHTTPServer.h"

namespace {
struct Request {
    std::vector<std::pair<std::string, std::string>> headers;
    std::string method, path;
};

// What a globe viewer polling the view sends, as the server's thread meets it.
const Request kViewerRequest{
    {{"Host", "localhost:10000"},
     {"User-Agent", "GoogleEarth/7.3.6.9345(X11;Linux (5.10.0.0);en;kml:2.2;client:Pro;type:default)"},
     {"Accept", "application/vnd.google-earth.kml+xml, application/vnd.google-earth.kmz, image/*, */*"},
     {"Accept-Language", "en-US, *"},
     {"Connection", "keep-alive"}},
    "GET",
    "/refresh.kml"};

// The same with control bytes to escape in a header value and in the path.
const Request kForgingRequest{
    {{"Host", "localhost:10000"},
     {"User-Agent", "GoogleEarth/7.3.6.9345\x1B[2J(X11;Linux (5.10.0.0);en;kml:2.2;client:Pro;type:default)"},
     {"Accept", "application/vnd.google-earth.kml+xml, application/vnd.google-earth.kmz, image/*, */*"},
     {"Accept-Language", "en-US,\t*"},
     {"Connection", "keep-alive"}},
    "GET",
    "/x\n1.000000:2.000000:3.000000\rz.kml"};

std::map<std::string, double> allocationsPerRequest;

template <typename WriteRequest>
void run(benchmark::State& state, const std::string& name, const Request& request, WriteRequest write) {
    std::FILE* out = std::fopen("/dev/null", "w");
    if (!out) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    write(out, request);  // the stream's buffer exists from here on, as stdout's does
    std::fflush(out);
    const long before = allocationCount();
    for (auto _ : state) {
        write(out, request);
        std::fflush(out);
    }
    const long allocated = allocationCount() - before;
    std::fclose(out);
    const double iterations = static_cast<double>(state.iterations());
    allocationsPerRequest[name] = static_cast<double>(allocated) / iterations;
    state.counters["allocations_per_request"] = allocationsPerRequest[name];
}

void printfLines(std::FILE* out, const Request& request) {
    for (const auto& [name, value] : request.headers) std::fprintf(out, "%s = %s\n", name.c_str(), value.c_str());
    std::fprintf(out, "%s serving from callback: %s\n", request.method.c_str(), request.path.c_str());
}

void serverLines(std::FILE* out, const Request& request) {
    for (const auto& [name, value] : request.headers) ofxHTTPServer::printRequestLine(out, name, " = ", value);
    ofxHTTPServer::printRequestLine(out, request.method, " serving from callback: ", request.path);
}

void BM_FprintfOfTheSameLines(benchmark::State& state) { run(state, "fprintf", kViewerRequest, printfLines); }
void BM_ServerLines(benchmark::State& state) { run(state, "server", kViewerRequest, serverLines); }
void BM_ServerLinesWithControlBytes(benchmark::State& state) {
    run(state, "server, control bytes", kForgingRequest, serverLines);
}

BENCHMARK(BM_FprintfOfTheSameLines)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ServerLines)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ServerLinesWithControlBytes)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the median of each benchmark's repetitions.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.aggregate_name == "median") medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto baseline = reporter.medians.find("BM_FprintfOfTheSameLines");
    const auto server = reporter.medians.find("BM_ServerLines");
    const auto escaped = reporter.medians.find("BM_ServerLinesWithControlBytes");
    if (baseline != reporter.medians.end() && server != reporter.medians.end() && escaped != reporter.medians.end())
        std::cerr << "a request's console lines against fprintf of the same: " << server->second / baseline->second
                  << " times its median time, " << escaped->second / baseline->second
                  << " times with control bytes to escape; heap allocations per request: "
                  << allocationsPerRequest["server"] << "\n";
    benchmark::Shutdown();
    return 0;
}
