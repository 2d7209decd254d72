// The kit's thread add-on on its own: its lock modes, a relock by the holder, and stopping.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "ofxThread.h"

namespace {
using namespace std::chrono_literals;

// Long enough never to fire on a loaded machine; a blocked lock would hold the step for good.
constexpr auto kLongWait = 20s;

// A thread whose body tries the lock when asked, reports the result, and loops until stopped.
class LockProbe : public ofxThread {
public:
    using ofxThread::lock;
    using ofxThread::unlock;

    std::future<bool> tryLockOnTheThread() {
        std::promise<bool> result;
        std::future<bool> future = result.get_future();
        std::lock_guard<std::mutex> guard(requestMutex);
        request = std::move(result);
        pending = true;
        return future;
    }

protected:
    void threadedFunction() override {
        while (isThreadRunning()) {
            {
                std::lock_guard<std::mutex> guard(requestMutex);
                if (pending) {
                    const bool locked = lock();
                    if (locked) unlock();
                    request.set_value(locked);
                    pending = false;
                }
            }
            std::this_thread::sleep_for(1ms);
        }
    }

private:
    std::mutex requestMutex;
    std::promise<bool> request;
    bool pending = false;
};

TEST(ThreadTest, TryingLockFailsAtOnceWhileAnotherThreadHoldsIt) {
    LockProbe probe;
    probe.startThread(false, false);
    ASSERT_TRUE(probe.lock());
    std::future<bool> result = probe.tryLockOnTheThread();
    const bool answered = result.wait_for(kLongWait) == std::future_status::ready;
    probe.unlock();
    ASSERT_TRUE(answered) << "the trying lock waited for the holder";
    EXPECT_FALSE(result.get());
    result = probe.tryLockOnTheThread();
    ASSERT_EQ(result.wait_for(kLongWait), std::future_status::ready);
    EXPECT_TRUE(result.get());
    probe.stopThread();
}

TEST(ThreadTest, RelockByTheHolderFailsInsteadOfHanging) {
    // Leaked on purpose: if the second lock hangs, its thread outlives the test.
    auto* probe = new LockProbe;
    std::promise<bool> second;
    std::future<bool> result = second.get_future();
    std::thread([probe, second = std::move(second)]() mutable {
        probe->lock();
        const bool again = probe->lock();
        probe->unlock();
        second.set_value(again);
    }).detach();
    ASSERT_EQ(result.wait_for(kLongWait), std::future_status::ready) << "the holder's second lock hung";
    EXPECT_FALSE(result.get());
    EXPECT_TRUE(probe->lock()) << "the failed relock left the mutex held";
    probe->unlock();
    delete probe;
}

TEST(ThreadTest, StoppingANeverStartedThreadDoesNothing) {
    LockProbe probe;
    testing::internal::CaptureStdout();
    probe.stopThread();
    probe.stopThread();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(probe.isThreadRunning());
    EXPECT_TRUE(probe.lock());
    probe.unlock();
}

TEST(ThreadTest, BodyThatReturnsClearsTheRunningFlag) {
    struct Once : ofxThread {
        void threadedFunction() override {}
    } once;
    once.startThread(true, false);
    for (auto until = std::chrono::steady_clock::now() + kLongWait;
         once.isThreadRunning() && std::chrono::steady_clock::now() < until;)
        std::this_thread::yield();
    EXPECT_FALSE(once.isThreadRunning());
    once.stopThread();
}
}  // namespace
