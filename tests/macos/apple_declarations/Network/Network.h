/*
 * Declares the C functions and object types for watching network path changes. A monitor is
 * created, given a queue and an update handler, then started, and it reports through the handler
 * on that queue until it is cancelled. The queue has to be set before the start. The C linkage
 * block keeps the function names unmangled for Objective-C++ callers.
 */
#pragma once
// https://developer.apple.com/documentation/network/nw_path_monitor_t
#import <Foundation/Foundation.h>
#include <dispatch/dispatch.h>

// https://developer.apple.com/documentation/network/nw_path_t
@protocol OS_nw_path <NSObject>
@end
typedef NSObject<OS_nw_path>* nw_path_t;

// An empty protocol gives the monitor a pointer type of its own, so the compiler can tell it from
// a path although both are NSObject pointers.
@protocol OS_nw_path_monitor <NSObject>
@end
typedef NSObject<OS_nw_path_monitor>* nw_path_monitor_t;

// https://developer.apple.com/documentation/network/nw_path_monitor_update_handler_t
typedef void (^nw_path_monitor_update_handler_t)(nw_path_t path);

#ifdef __cplusplus
extern "C" {
#endif
// https://developer.apple.com/documentation/network/nw_path_monitor_create()
nw_path_monitor_t nw_path_monitor_create(void);
// https://developer.apple.com/documentation/network/nw_path_monitor_set_queue(_:_:)
void nw_path_monitor_set_queue(nw_path_monitor_t monitor, dispatch_queue_t queue);
// https://developer.apple.com/documentation/network/nw_path_monitor_set_update_handler(_:_:)
void nw_path_monitor_set_update_handler(nw_path_monitor_t monitor, nw_path_monitor_update_handler_t update_handler);
// https://developer.apple.com/documentation/network/nw_path_monitor_start(_:)
void nw_path_monitor_start(nw_path_monitor_t monitor);
// https://developer.apple.com/documentation/network/nw_path_monitor_cancel(_:)
void nw_path_monitor_cancel(nw_path_monitor_t monitor);
#ifdef __cplusplus
}
#endif
