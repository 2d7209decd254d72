// The load script's client: drives the running program's view link on port 10000 over
// loopback and checks every answer it gets. One mode a run:
//
//   load_client TEMPLATE requests N CONNECTIONS   N views over kept-alive connections
//   load_client TEMPLATE burst CONNECTIONS [held] that many connections, one request each, at once;
//                                                 held: while every place is held by a request in progress
//                                                 (for data/held.bin, whose answers are not read meanwhile)
//   load_client TEMPLATE stall                    clients that stall halfway, others served meanwhile
//   load_client TEMPLATE steady SECONDS CONNECTIONS PAUSE_MS STOP_FILE
//                                                 views at a pace until the time is up or the file exists
//   load_client TEMPLATE trickle CLIENTS          clients trickling bodies, a viewer polling beside them
//   load_client TEMPLATE flood CLIENTS            clients on one address trickling heads, a viewer on
//                                                 another address polling beside them
//
// TEMPLATE is the view template the program serves from: an answer to /refresh.kml counts
// only when it is that template with a finite number in fixed notation at each of its places.
// held.bin beside it in data/ is a file far larger than what loopback sockets buffer (the load
// script makes it), so a request for it stays in progress while its answer is not read.
// Figures go to standard output as "name value" lines; failures to the error stream, exit 1.
#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/HttpClient.h"
#include "ofxHTTPServer.h"

namespace {
constexpr unsigned kPort = 10000;
const char* const kViewPath = "/refresh.kml";
const char* const kHeldPath = "/held.bin";
// The view's seven values between its eight pieces.
constexpr size_t kViewValues = 7;
constexpr size_t kViewPieces = kViewValues + 1;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The shape every view must have: the template's pieces (its maximal runs without "*") with
// a number between each two, and numbers alone where pieces are missing.
class ViewShape {
public:
    explicit ViewShape(const std::string& viewTemplate) {
        std::string piece;
        for (const char c : viewTemplate + '*') {
            if (c != '*') {
                piece += c;
            } else if (!piece.empty()) {
                pieces.push_back(piece);
                piece.clear();
            }
        }
        if (pieces.size() > kViewPieces) pieces.resize(kViewPieces);
    }

    bool matches(const std::string& body) const {
        if (pieces.empty()) return body.empty();
        size_t at = 0;
        if (!expect(body, at, pieces[0])) return false;
        for (size_t i = 0; i < kViewValues; ++i) {
            if (!finiteNumber(body, at)) return false;
            if (i + 1 < pieces.size() && !expect(body, at, pieces[i + 1])) return false;
        }
        return at == body.size();
    }

private:
    static bool expect(const std::string& body, size_t& at, const std::string& piece) {
        if (body.compare(at, piece.size(), piece) != 0) return false;
        at += piece.size();
        return true;
    }
    // A minus sign perhaps, digits, a point and digits: what fixed notation writes for a
    // finite value, and never for an infinity or not a number.
    static bool finiteNumber(const std::string& body, size_t& at) {
        const auto digits = [&] {
            const size_t start = at;
            while (at < body.size() && body[at] >= '0' && body[at] <= '9') ++at;
            return at > start;
        };
        if (at < body.size() && body[at] == '-') ++at;
        if (!digits()) return false;
        if (at >= body.size() || body[at] != '.') return false;
        ++at;
        return digits();
    }

    std::vector<std::string> pieces;
};

const std::string kKeptAliveRequest = std::string("GET ") + kViewPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Views over one kept-alive connection, opened anew after it broke.
class ViewClient {
public:
    explicit ViewClient(const ViewShape& shape) : shape(shape) {}
    // False unless the answer is a 200 of the view's shape.
    bool askView() {
        if (!connection || !connection->isOpen()) connection.emplace(kPort);
        if (!connection->send(kKeptAliveRequest)) {
            connection.reset();
            return false;
        }
        const std::string raw = connection->takeReply();
        if (raw.empty()) {
            connection.reset();
            return false;
        }
        const HttpReply reply = parseReply(raw);
        return reply.status == 200 && shape.matches(reply.body);
    }

private:
    const ViewShape& shape;
    std::optional<HttpConnection> connection;
};

void print(const char* name, double value) { std::printf("%s %.6g\n", name, value); }

int failure(const std::string& why) {
    std::fprintf(stderr, "load_client: %s\n", why.c_str());
    return 1;
}

double percentile(std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())))];
}

// ---- Modes -------------------------------------------------------------------------------

int requests(const ViewShape& shape, int total, int connections) {
    std::atomic<int> next{0};
    std::atomic<int> errors{0};
    std::vector<std::vector<double>> latencies(static_cast<size_t>(connections));
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < connections; ++c) {
        clients.emplace_back([&, c] {
            ViewClient client(shape);
            std::vector<double>& mine = latencies[static_cast<size_t>(c)];
            mine.reserve(static_cast<size_t>(total / connections + 1));
            while (next.fetch_add(1) < total) {
                const Clock::time_point sent = Clock::now();
                if (!client.askView()) ++errors;
                mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
            }
        });
    }
    for (std::thread& client : clients) client.join();
    const double seconds = secondsSince(start);
    std::vector<double> all;
    for (const auto& some : latencies) all.insert(all.end(), some.begin(), some.end());
    std::sort(all.begin(), all.end());
    print("requests", static_cast<double>(all.size()));
    print("connections", connections);
    print("errors", errors.load());
    print("seconds", seconds);
    print("requests_per_second", static_cast<double>(all.size()) / seconds);
    print("median_us", percentile(all, 0.5));
    print("p99_us", percentile(all, 0.99));
    if (errors > 0) return failure(std::to_string(errors.load()) + " views failed or were not of finite numbers");
    return 0;
}

// The head of the answer on the connection and the number of body bytes that come until the
// server closes it, read without keeping them.
std::pair<HttpReply, size_t> readLargeAnswer(HttpConnection& connection) {
    if (!connection.readUntil("\r\n\r\n")) return {HttpReply(), 0};
    const size_t headEnd = connection.text().find("\r\n\r\n") + 4;
    const size_t body = connection.text().size() - headEnd + connection.skipToEnd();
    return {parseReply(connection.text().substr(0, headEnd)), body};
}

// Requests for the held file whose answers are not read: in progress until finish reads them.
class HeldRequests {
public:
    explicit HeldRequests(int count) {
        const std::string request = requestHead("GET", kHeldPath) + "\r\n";
        for (int i = 0; i < count; ++i) {
            held.emplace_back(kPort);
            held.back().send(request);
        }
    }
    // Reads every answer to its end and counts the ones that came whole with status 200.
    int finish() {
        int served = 0;
        for (HttpConnection& connection : held) {
            auto [reply, body] = readLargeAnswer(connection);
            if (reply.status == 200 && std::to_string(body) == reply.headers["content-length"]) ++served;
        }
        held.clear();
        return served;
    }

private:
    std::vector<HttpConnection> held;
};

// Waits (a few seconds at most) until the server refuses a new request: every place is taken.
bool awaitFull() {
    for (int i = 0; i < 1000; ++i) {
        if (httpGet(kPort, kViewPath).status == 503) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A burst comes from these loopback addresses in turn, as from several machines: the server lets
// one address hold only so many connections at once. The held requests come from the first.
const char* const kBurstAddresses[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"};
constexpr int kBurstAddressCount = sizeof kBurstAddresses / sizeof kBurstAddresses[0];

int burst(const ViewShape& shape, int count, bool whileFull) {
    const int places = ofxHTTPServer::kMaxRequestsInProgress;
    const int perAddress = (count + kBurstAddressCount - 1) / kBurstAddressCount;
    if (perAddress + places + 1 > static_cast<int>(ofxHTTPServer::kMaxConnectionsPerAddress))
        return failure("a burst of " + std::to_string(count) + " would hold more connections on one address than it may");
    HeldRequests holders(whileFull ? places : 0);
    if (whileFull && !awaitFull()) return failure("the held requests did not fill every place");
    // Every connection is open and every request sent before any answer is read.
    std::vector<HttpConnection> connections;
    connections.reserve(static_cast<size_t>(count));
    for (int c = 0; c < count; ++c) connections.emplace_back(kPort, kBurstAddresses[c % kBurstAddressCount]);
    const std::string request = requestHead("GET", kViewPath) + "\r\n";
    for (HttpConnection& connection : connections) connection.send(request);
    int ok = 0, busy = 0, other = 0, misshapen = 0;
    for (HttpConnection& connection : connections) {
        const HttpReply reply = parseReply(connection.readToEnd());
        if (reply.status == 200) {
            ++ok;
            if (!shape.matches(reply.body)) ++misshapen;
        } else if (reply.status == 503) {
            ++busy;
        } else {
            ++other;
        }
    }
    connections.clear();
    const int heldServed = holders.finish();
    // Admission comes back as soon as the answers are out.
    const HttpReply after = httpGet(kPort, kViewPath);
    print("burst_connections", count);
    print("burst_addresses", kBurstAddressCount);
    print("places_held", whileFull ? places : 0);
    print("answered_200", ok);
    print("answered_503", busy);
    print("answered_other", other);
    print("status_right_after", after.status);
    if (other > 0) return failure(std::to_string(other) + " connections got neither 200 nor 503");
    if (whileFull) {
        print("held_served", heldServed);
        if (ok > 0) return failure(std::to_string(ok) + " connections were served while every place was held");
        if (heldServed != places) return failure("only " + std::to_string(heldServed) + " held requests were served");
    } else if (ok == 0) {
        return failure("no connection of the burst was served");
    }
    if (misshapen > 0) return failure(std::to_string(misshapen) + " served views were not of finite numbers");
    if (after.status != 200 || !shape.matches(after.body))
        return failure("the request right after the burst got " + std::to_string(after.status));
    return 0;
}

// Clients that stop halfway: some say nothing at all, some send part of the head, some ask
// for the held file and then read nothing of its answer, which holds a place among the
// requests in progress. Fewer of the last than there are places, so others still fit.
struct Stall {
    const char* kind;
    int clients;
    std::string sent;
    bool readsAnswer;  // false: reads nothing until well after the server's timeout
};

int stall(const ViewShape& shape) {
    const std::string head = std::string("GET ") + kViewPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const Stall stalls[] = {
        {"silent", 8, "", true},
        {"half head", 8, head, true},
        {"unread answer", 4, requestHead("GET", kHeldPath) + "\r\n", false},
    };
    const double timeout = ofxHTTPServer::kConnectionTimeoutSeconds;

    std::atomic<int> ready{0}, closed{0}, total{0}, notClosed{0}, answered{0}, unread{0}, unreadKeptWhole{0};
    std::mutex timesLock;
    std::vector<double> closedAfter;
    std::vector<std::thread> stalled;
    for (const Stall& kind : stalls) {
        for (int i = 0; i < kind.clients; ++i) {
            ++total;
            if (!kind.readsAnswer) ++unread;
            stalled.emplace_back([&, sent = kind.sent, readsAnswer = kind.readsAnswer] {
                HttpConnection connection(kPort);
                if (!sent.empty()) connection.send(sent);
                const Clock::time_point quiet = Clock::now();
                ++ready;
                if (!readsAnswer) {
                    // By now the server has given the answer up, so it cannot come whole.
                    std::this_thread::sleep_for(std::chrono::duration<double>(timeout + 2));
                    auto [reply, body] = readLargeAnswer(connection);
                    if (reply.status != 200 || std::to_string(body) == reply.headers["content-length"])
                        ++unreadKeptWhole;
                    return;
                }
                connection.readToEnd();
                const double after = secondsSince(quiet);
                // The client's own socket timeout ends the read when the server never closes.
                if (after >= kSocketTimeoutSeconds - 0.5) ++notClosed;
                if (!connection.text().empty()) ++answered;
                {
                    std::lock_guard<std::mutex> guard(timesLock);
                    closedAfter.push_back(after);
                }
                ++closed;
            });
        }
    }
    while (ready < total) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Others, served while the stalled clients hold their connections.
    ViewClient first(shape), second(shape);
    int servedWhileStalled = 0, errors = 0;
    double slowestMillis = 0;
    const Clock::time_point start = Clock::now();
    while (closed == 0 && secondsSince(start) < kSocketTimeoutSeconds) {
        for (ViewClient* client : {&first, &second}) {
            const Clock::time_point sent = Clock::now();
            const bool ok = client->askView();
            slowestMillis = std::max(slowestMillis, secondsSince(sent) * 1000);
            if (!ok)
                ++errors;
            else if (closed == 0)
                ++servedWhileStalled;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (std::thread& client : stalled) client.join();
    const HttpReply after = httpGet(kPort, kViewPath);

    const double soonest = *std::min_element(closedAfter.begin(), closedAfter.end());
    const double latest = *std::max_element(closedAfter.begin(), closedAfter.end());
    print("stalled_clients", total.load());
    print("server_timeout_s", timeout);
    print("stalled_closed_after_min_s", soonest);
    print("stalled_closed_after_max_s", latest);
    print("served_while_stalled", servedWhileStalled);
    print("serve_errors", errors);
    print("slowest_served_ms", slowestMillis);
    print("unread_answers", unread.load());
    print("unread_answers_kept_whole", unreadKeptWhole.load());
    print("status_after_stall", after.status);
    if (notClosed > 0) return failure(std::to_string(notClosed.load()) + " stalled clients were never closed");
    if (answered > 0) return failure(std::to_string(answered.load()) + " half requests got an answer");
    if (unreadKeptWhole > 0)
        return failure(std::to_string(unreadKeptWhole.load()) + " unread answers were not given up at the timeout");
    // Closed by the server's timeout, not before: the clients were within their rights.
    if (soonest < timeout - 1)
        return failure("a stalled client was closed after only " + std::to_string(soonest) + " s");
    if (latest > timeout + 2) return failure("a stalled client was closed only after " + std::to_string(latest) + " s");
    if (servedWhileStalled == 0) return failure("nobody was served while the stalled clients held on");
    if (errors > 0) return failure(std::to_string(errors) + " views failed while clients stalled");
    if (slowestMillis >= timeout * 1000) return failure("a view waited for the stalled clients' timeout");
    if (after.status != 200) return failure("the request after the stall got " + std::to_string(after.status));
    return 0;
}

int steady(const ViewShape& shape, double seconds, int connections, int pauseMillis, const std::string& stopFile) {
    std::atomic<int> done{0}, errors{0};
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < connections; ++c) {
        clients.emplace_back([&] {
            ViewClient client(shape);
            while (secondsSince(start) < seconds && !std::filesystem::exists(stopFile)) {
                if (!client.askView()) ++errors;
                ++done;
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMillis));
            }
        });
    }
    for (std::thread& client : clients) client.join();
    print("steady_requests", done.load());
    print("steady_errors", errors.load());
    print("steady_seconds", secondsSince(start));
    if (errors > 0) return failure(std::to_string(errors.load()) + " views failed or were not of finite numbers");
    return 0;
}

// ---- Misbehaving clients and the viewer beside them ----------------------------------------

// What a misbehaving client sends: the first `opening` bytes at once on connecting, then one
// byte a period, the last byte repeating for ever.
struct Misbehaviour {
    std::string bytes;
    size_t opening;
};

// Misbehaving clients, all driven from one thread over non-blocking sockets so that a thousand
// of them cost a thousand descriptors and nothing more. Each connects from its source address,
// sends as its misbehaviour says, and connects anew at once whenever the server drops it.
class Misbehaving {
public:
    Misbehaving(int count, const char* sourceAddress, std::vector<Misbehaviour> kinds,
                std::chrono::milliseconds period)
        : source(sourceAddress), kinds(std::move(kinds)), period(period), clients(static_cast<size_t>(count)) {}
    ~Misbehaving() {
        for (Client& client : clients)
            if (client.fd >= 0) close(client.fd);
    }

    // Drives the clients until stop is set.
    void run(const std::atomic<bool>& stop) {
        std::vector<pollfd> polled(clients.size());
        for (size_t i = 0; i < clients.size(); ++i) open(i);
        while (!stop) {
            const Clock::time_point now = Clock::now();
            Clock::time_point wake = now + std::chrono::milliseconds(50);
            for (size_t i = 0; i < clients.size(); ++i) {
                const Client& client = clients[i];
                polled[i] = {client.fd, static_cast<short>(client.connecting ? POLLOUT : POLLIN), 0};
                // A client that could not even connect tries again soon.
                if (client.fd < 0) wake = std::min(wake, now + std::chrono::milliseconds(1));
                else if (!client.connecting) wake = std::min(wake, client.next);
            }
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
            poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(0, wait)));
            for (size_t i = 0; i < clients.size(); ++i) step(i, polled[i].revents);
        }
    }

    int connected = 0;  // connections the server took
    int dropped = 0;    // of them, closed by the server
    int answered = 0;   // of them, with an answer of some kind
    int failed = 0;     // connections that could not be made

private:
    struct Client {
        int fd = -1;
        bool connecting = false;
        bool answered = false;
        size_t sent = 0;
        Clock::time_point next;
        size_t kind = 0;
    };

    void open(size_t i) {
        Client& client = clients[i];
        client = Client{};
        client.kind = i % kinds.size();
        client.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(kPort);
        if (client.fd >= 0 && bindSource(client.fd, source) &&
            (connect(client.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ||
             errno == EINPROGRESS)) {
            client.connecting = true;
            return;
        }
        ++failed;
        closeClient(client);
    }
    void closeClient(Client& client) {
        if (client.fd >= 0) close(client.fd);
        client.fd = -1;
    }
    void drop(size_t i) {
        ++dropped;
        closeClient(clients[i]);
        open(i);
    }
    // Sends the client's next count bytes in one piece; false when the connection broke.
    bool sendBytes(Client& client, size_t count) {
        const std::string& bytes = kinds[client.kind].bytes;
        std::string piece;
        for (size_t n = 0; n < count; ++n) piece += bytes[std::min(client.sent + n, bytes.size() - 1)];
        const ssize_t sent = ::send(client.fd, piece.data(), piece.size(), MSG_NOSIGNAL);
        if (sent < 0) return errno == EAGAIN;
        client.sent += static_cast<size_t>(sent);
        return true;
    }

    void step(size_t i, short events) {
        Client& client = clients[i];
        if (client.fd < 0) {
            open(i);
            return;
        }
        if (client.connecting) {
            if (events == 0) return;
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(client.fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0) {
                ++failed;
                closeClient(client);
                open(i);
                return;
            }
            ++connected;
            client.connecting = false;
            client.next = Clock::now() + period;
            if (!sendBytes(client, kinds[client.kind].opening)) drop(i);
            return;
        }
        if (events & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[4096];
            ssize_t n;
            while ((n = recv(client.fd, buffer, sizeof buffer, 0)) > 0) {
                if (!client.answered) ++answered;
                client.answered = true;
            }
            if (n == 0 || errno != EAGAIN) {
                drop(i);
                return;
            }
        }
        if (Clock::now() >= client.next) {
            client.next = Clock::now() + period;
            if (!sendBytes(client, 1)) drop(i);
        }
    }

    const char* source;
    std::vector<Misbehaviour> kinds;
    std::chrono::milliseconds period;
    std::vector<Client> clients;
};

// A globe viewer beside them: a view asked every 100 ms on a fresh connection, waited for
// about as long as a viewer polling ten times a second would.
constexpr int kViewerPolls = 100;
constexpr std::chrono::milliseconds kViewerPeriod(100);
constexpr std::chrono::milliseconds kViewerPatience(1000);

struct ViewerFigures {
    int polls = 0, ok = 0, busy = 0, other = 0;
    double slowestMillis = 0;
};

ViewerFigures pollViews(const ViewShape& shape, const char* sourceAddress) {
    ViewerFigures figures;
    const std::string request = requestHead("GET", kViewPath) + "\r\n";
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kViewerPolls; ++i) {
        std::this_thread::sleep_until(start + i * kViewerPeriod);
        const Clock::time_point sent = Clock::now();
        HttpConnection connection(kPort, sourceAddress, kViewerPatience);
        const HttpReply reply = connection.send(request) ? parseReply(connection.readToEnd()) : HttpReply();
        const double millis = secondsSince(sent) * 1000;
        figures.slowestMillis = std::max(figures.slowestMillis, millis);
        ++figures.polls;
        if (millis > static_cast<double>(kViewerPatience.count()))
            ++figures.other;  // too late for the viewer, whatever came
        else if (reply.status == 200 && shape.matches(reply.body))
            ++figures.ok;
        else if (reply.status == 503)
            ++figures.busy;
        else
            ++figures.other;
    }
    return figures;
}

// Runs the misbehaving clients, lets them settle, polls as the viewer meanwhile and prints what
// both got, each figure's name after prefix. Fails unless 9 polls in 10 got the view.
int viewerBeside(const ViewShape& shape, const char* prefix, Misbehaving& clients, int count,
                 const char* viewerAddress) {
    std::atomic<bool> stop{false};
    std::thread driver([&] { clients.run(stop); });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const ViewerFigures viewer = pollViews(shape, viewerAddress);
    stop = true;
    driver.join();
    const std::string name = prefix;
    print((name + "_clients").c_str(), count);
    print((name + "_connections").c_str(), clients.connected);
    print((name + "_dropped").c_str(), clients.dropped);
    print((name + "_answered").c_str(), clients.answered);
    print((name + "_failed_connects").c_str(), clients.failed);
    print((name + "_viewer_polls").c_str(), viewer.polls);
    print((name + "_viewer_200").c_str(), viewer.ok);
    print((name + "_viewer_503").c_str(), viewer.busy);
    print((name + "_viewer_other").c_str(), viewer.other);
    print((name + "_viewer_slowest_ms").c_str(), viewer.slowestMillis);
    if (viewer.ok * 10 < viewer.polls * 9)
        return failure("the viewer got the view for only " + std::to_string(viewer.ok) + " of " +
                       std::to_string(viewer.polls) + " polls beside the " + name + " clients");
    return 0;
}

// Clients that send a whole head announcing a body, then a byte of the body every 2 s: never
// silent, so no timeout ends them. The viewer comes from the same address.
int trickle(const ViewShape& shape, int count) {
    const std::string head = std::string("GET ") + kViewPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    std::vector<Misbehaviour> kinds;
    for (const std::string& announced :
         {std::string("Content-Length: 1000000\r\n\r\n"), std::string("Transfer-Encoding: chunked\r\n\r\nf4240\r\n"),
          std::string("Expect: 100-continue\r\nContent-Length: 1000000\r\n\r\n")})
        kinds.push_back({head + announced + "0", head.size() + announced.size()});
    Misbehaving clients(count, "127.0.0.1", kinds, std::chrono::seconds(2));
    return viewerBeside(shape, "trickle", clients, count, "127.0.0.1");
}

// Clients on one address that send a head a byte every 3 s, never ending it. The viewer comes
// from another address.
int flood(const ViewShape& shape, int count) {
    // A descriptor for every client, and a few more for the viewer and the streams.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    const rlim_t wanted = static_cast<rlim_t>(count) + 64;
    if (files.rlim_cur < wanted) {
        if (files.rlim_max < wanted) return failure("the descriptor limit is below " + std::to_string(wanted));
        files.rlim_cur = wanted;
        if (setrlimit(RLIMIT_NOFILE, &files) != 0) return failure("the descriptor limit cannot be raised");
    }
    const std::string head = std::string("GET ") + kViewPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: a";
    Misbehaving clients(count, "127.0.0.1", {{head, 1}}, std::chrono::seconds(3));
    return viewerBeside(shape, "flood", clients, count, "127.0.0.2");
}

int usage() {
    return failure(
        "usage: load_client TEMPLATE requests N CONNECTIONS | burst CONNECTIONS [held] | stall | "
        "steady SECONDS CONNECTIONS PAUSE_MS STOP_FILE | trickle CLIENTS | flood CLIENTS");
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return failure(std::string("cannot read the template ") + argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    const ViewShape shape(text.str());
    const std::string mode = argv[2];
    const auto number = [&](int i) { return std::atoi(argv[i]); };
    if (mode == "requests" && argc == 5 && number(3) > 0 && number(4) > 0) return requests(shape, number(3), number(4));
    if (mode == "burst" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "held")) && number(3) > 0)
        return burst(shape, number(3), argc == 5);
    if (mode == "stall" && argc == 3) return stall(shape);
    if (mode == "steady" && argc == 7 && number(4) > 0 && number(5) >= 0)
        return steady(shape, std::atof(argv[3]), number(4), number(5), argv[6]);
    if (mode == "trickle" && argc == 4 && number(3) > 0) return trickle(shape, number(3));
    if (mode == "flood" && argc == 4 && number(3) > 0) return flood(shape, number(3));
    return usage();
}
