// The kit's worker-thread add-on.
#include "ofxThread.h"

#include <cerrno>
#include <cstdio>
#include <string>

ofxThread::ofxThread() {
    // Error-checking rather than the default kind: a second lock by the holding thread fails
    // instead of hanging the thread for good, and an unlock without the lock fails cleanly.
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
    pthread_mutex_init(&mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

ofxThread::~ofxThread() {
    stopThread();
    pthread_mutex_destroy(&mutex);
}

void ofxThread::startThread(bool blockingMode, bool verboseMode) {
    if (threadRunning.load()) {
        diagnostic("ofxThread: thread already running");
        return;
    }
    joinFinished();
    // Both modes are in force before the body's first step.
    blocking.store(blockingMode);
    verbose.store(verboseMode);
    threadRunning.store(true);
    thread = std::thread(&ofxThread::run, this);
    diagnostic("ofxThread: thread started");
}

void ofxThread::stopThread() {
    const bool wasRunning = threadRunning.exchange(false);
    // Also joins a body that has already returned, so the thread object is never left joinable.
    joinFinished();
    if (wasRunning) diagnostic("ofxThread: thread stopped");
}

void ofxThread::joinFinished() {
    // The body itself may ask to stop; it cannot wait for its own end.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

void ofxThread::run() {
    threadedFunction();
    threadRunning.store(false);
}

bool ofxThread::lock() {
    const int result = blocking.load() ? pthread_mutex_lock(&mutex) : pthread_mutex_trylock(&mutex);
    if (result == 0) return true;
    if (result == EBUSY)
        diagnostic("ofxThread: mutex is busy");
    else if (result == EDEADLK)
        diagnostic("ofxThread: mutex already held by this thread");
    else
        diagnostic("ofxThread: could not lock the mutex");
    return false;
}

bool ofxThread::unlock() {
    if (pthread_mutex_unlock(&mutex) == 0) return true;
    diagnostic("ofxThread: unlock without holding the mutex");
    return false;
}

void ofxThread::diagnostic(const char* text) const {
    if (!verbose.load()) return;
    std::string line = text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}
