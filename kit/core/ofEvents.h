// The kit's events: Poco's FIFO events, so listeners are called in the order they were added
// and a listener may be added or removed from any thread.
#pragma once

#include <Poco/FIFOEvent.h>

template <typename T>
class ofEvent : public Poco::FIFOEvent<T> {};

// The argument of the kit's own events, which carry nothing.
class ofEventArgs {};

class ofCoreEvents {
public:
    // Notified once by the kit's exit handler, after the application's exit and before the
    // application is deleted.
    ofEvent<ofEventArgs> exit;
};

// Constructed before main, so it outlives the exit handler that the runner registers later.
inline ofCoreEvents ofEvents;
