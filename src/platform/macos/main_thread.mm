#include "platform/macos/main_thread.h"

#import <Foundation/Foundation.h>

#include "platform/macos/objc_memory.h"

#include <utility>

// One queued task. performSelectorOnMainThread: keeps the object alive until
// it has run, and runs such calls in the order they were made.
@interface TRMainThreadTask : NSObject {
    std::function<void()> task_;
}
- (id)initWithTask:(std::function<void()>)task;
- (void)run;
@end

@implementation TRMainThreadTask

- (id)initWithTask:(std::function<void()>)task {
    self = [super init];
    if (self != nil) task_ = std::move(task);
    return self;
}

- (void)run {
    std::function<void()> task = std::move(task_);
    // The run loop's pool is drained only once the loop turns: a burst of
    // tasks frees what each made as it ends.
    @autoreleasepool {
        if (task) task();
    }
}

@end

namespace trellin::platform::macos {

bool on_main_thread() { return [NSThread isMainThread] ? true : false; }

void post_to_main_loop(std::function<void()> task) {
    // Called from the core's worker threads, which have no autorelease pool
    // of their own: what the posting autoreleases is freed here.
    // https://developer.apple.com/library/archive/documentation/Cocoa/Conceptual/MemoryMgmt/Articles/mmAutoreleasePools.html
    @autoreleasepool {
        TRMainThreadTask* queued = [[TRMainThreadTask alloc] initWithTask:std::move(task)];
        [queued performSelectorOnMainThread:@selector(run) withObject:nil waitUntilDone:NO];
        TR_RELEASE(queued);
    }
}

}  // namespace trellin::platform::macos
