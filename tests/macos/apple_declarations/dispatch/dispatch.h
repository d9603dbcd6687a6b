#pragma once
// Dispatch's objects are Objective-C objects under ARC (OS_OBJECT_USE_OBJC).
#import <Foundation/Foundation.h>

// https://developer.apple.com/documentation/dispatch/dispatch_queue_t
@protocol OS_dispatch_queue <NSObject>
@end
typedef NSObject<OS_dispatch_queue>* dispatch_queue_t;

// https://developer.apple.com/documentation/dispatch/dispatch_queue_main_t
typedef dispatch_queue_t dispatch_queue_main_t;

#ifdef __cplusplus
extern "C" {
#endif
// https://developer.apple.com/documentation/dispatch/dispatch_get_main_queue
dispatch_queue_main_t dispatch_get_main_queue(void);
#ifdef __cplusplus
}
#endif
