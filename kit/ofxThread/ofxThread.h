// The kit's worker-thread add-on: one thread running a virtual body, one atomic running flag
// and one non-recursive mutex, in a blocking or a trying lock mode.
#pragma once

#include <pthread.h>

#include <atomic>
#include <thread>

class ofxThread {
public:
    ofxThread();
    // Stops and joins a thread still running; a subclass whose body uses its own members must
    // stop the thread in its own destructor, before those members go.
    virtual ~ofxThread();

    ofxThread(const ofxThread&) = delete;
    ofxThread& operator=(const ofxThread&) = delete;

    bool isThreadRunning() const { return threadRunning.load(); }

    // blocking: lock() waits for the mutex; otherwise lock() fails at once when it is busy.
    // verbose: the class prints its own diagnostics on standard output.
    // Sets the running flag and starts threadedFunction on a new thread; nothing when running.
    void startThread(bool blocking = true, bool verbose = true);
    // When running: clears the flag and waits for the thread to end. Otherwise nothing.
    void stopThread();

    // false when the mutex could not be taken (busy in trying mode, or already held by the
    // calling thread: the mutex is not recursive).
    bool lock();
    bool unlock();

protected:
    // The thread's body: loop while isThreadRunning(). The flag is cleared when it returns.
    virtual void threadedFunction() {}

private:
    void run();
    void diagnostic(const char* text) const;
    // Collects a thread whose body has already returned, so its resources go back.
    void joinFinished();

    std::atomic<bool> threadRunning{false};
    std::atomic<bool> blocking{true};
    std::atomic<bool> verbose{false};
    pthread_mutex_t mutex;
    std::thread thread;
};
