/* The simulated Kinect's own control interface, beside the libfreenect functions it imitates.
   Tests find it at run time, since they link the real driver and get the simulation only
   through the library search path:
       const fake_freenect_api* api = (const fake_freenect_api*)
           ((fake_freenect_api_fn)dlsym(RTLD_DEFAULT, FAKE_FREENECT_API_SYMBOL))();
   A null dlsym result means the real libfreenect was loaded. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FAKE_FREENECT_API_SYMBOL "fake_freenect_get_api"
#define FAKE_FREENECT_API_VERSION 1
#define FAKE_FREENECT_SCENARIO_VARIABLE "FAKE_FREENECT_SCENARIO"
/* Names the file of the simulation's report (format at the top of fake_freenect.cpp). */
#define FAKE_FREENECT_REPORT_VARIABLE "FAKE_FREENECT_REPORT"

/* What the simulation counts. A delivery is counted once its callback has returned, and a
   tilt-state read once the frames handed over inside it have been delivered. */
typedef enum {
    FAKE_FREENECT_INIT = 0,        /* freenect_init calls, failed ones included */
    FAKE_FREENECT_SHUTDOWN,        /* freenect_shutdown calls */
    FAKE_FREENECT_OPEN,            /* devices opened successfully */
    FAKE_FREENECT_CLOSE,           /* freenect_close_device calls */
    FAKE_FREENECT_LED,             /* freenect_set_led calls */
    FAKE_FREENECT_TILT,            /* freenect_set_tilt_degs calls */
    FAKE_FREENECT_TILT_STATE_READ, /* freenect_update_tilt_state calls, finished */
    FAKE_FREENECT_HELD_READ,       /* tilt-state reads that started waiting on a hold */
    FAKE_FREENECT_START_DEPTH,
    FAKE_FREENECT_START_VIDEO,
    FAKE_FREENECT_STOP_DEPTH,
    FAKE_FREENECT_STOP_VIDEO,
    FAKE_FREENECT_DEPTH_DELIVERED, /* depth frames handed to the depth callback */
    FAKE_FREENECT_VIDEO_DELIVERED, /* video frames handed to the video callback */
    FAKE_FREENECT_EVENT_COUNT
} fake_freenect_event;

typedef struct fake_freenect_api {
    int version; /* FAKE_FREENECT_API_VERSION */

    /* Back to the state of a fresh process: no device, every call succeeding, no frame
       queued, no scene, all counts and the call log empty. */
    void (*reset)(void);
    /* Kinects that freenect_num_devices reports and freenect_open_device can open. */
    void (*set_device_count)(int count);
    /* Results of freenect_init, freenect_open_device and freenect_update_tilt_state; a
       negative result is a failure (no context, no device, state left as it was). */
    void (*set_init_result)(int result);
    void (*set_open_result)(int result);
    void (*set_tilt_state_result)(int result);
    /* Accelerometer counts that the next successful tilt-state read takes. */
    void (*set_accelerometer)(int16_t x, int16_t y, int16_t z);

    /* Queue frames; each synchronous call on a streaming device hands over every queued frame
       of its started streams, in order, on the calling thread. depth: 640 * 480 words. video:
       size bytes, delivered in a buffer of the current video mode's size (921600 bytes in RGB,
       640 * 488 = 312320 in 8-bit infrared), cut or padded with zeros. */
    void (*push_depth_frame)(const uint16_t* depth);
    void (*push_video_frame)(const uint8_t* video, int size);

    /* While set, every tilt-state read waits (at most 10 s) before doing anything; clearing it
       lets the waiting read go on. Lets a test act at a known point of the worker's pass. */
    void (*hold_tilt_state_reads)(int hold);

    int (*count)(fake_freenect_event event);
    /* 1 when count(event) reaches at_least within timeout_ms, 0 otherwise. */
    int (*wait_for_count)(fake_freenect_event event, int at_least, int timeout_ms);
    /* The device calls in order, one a line, e.g. "open 0", "led 1", "video_mode RGB MEDIUM",
       "depth_mode 11BIT MEDIUM", "start_depth", "tilt_state", "tilt 12.5", "stop_video",
       "close", "shutdown"; successive tilt-state reads make one "tilt_state" line. Writes at
       most size - 1 characters and a terminating zero; returns the whole length. */
    int (*call_log)(char* buffer, int size);
    /* The angle of the last freenect_set_tilt_degs call. */
    double (*last_tilt_degrees)(void);
    /* Devices opened and not yet closed, and contexts made and not yet shut down. */
    int (*open_devices)(void);
    int (*live_contexts)(void);

    /* Reads a scenario text (format at the top of fake_freenect.cpp); 0 when every line was
       understood, otherwise the number of the first line that was not. */
    int (*load_scenario)(const char* text);
} fake_freenect_api;

typedef const fake_freenect_api* (*fake_freenect_api_fn)(void);

const fake_freenect_api* fake_freenect_get_api(void);

#ifdef __cplusplus
}
#endif
