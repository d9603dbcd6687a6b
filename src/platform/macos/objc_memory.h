#pragma once
// Reference counting that reads the same with ARC (macOS) and without it
// (GNUstep here): under ARC the compiler does it and the macros vanish.
#import <Foundation/Foundation.h>

#if __has_feature(objc_arc)
#define TR_RETAIN(object) (object)
#define TR_RELEASE(object) ((void)(object))
#define TR_AUTORELEASE(object) (object)
#else
#define TR_RETAIN(object) [(object) retain]
#define TR_RELEASE(object) [(object) release]
#define TR_AUTORELEASE(object) [(object) autorelease]
#endif

namespace trellin::platform::macos {

// One strong reference to an Objective-C object, as a C++ member. C++ members
// of Objective-C classes are constructed and destroyed by the runtime, so a
// class that keeps its objects in these needs no dealloc.
template <class T>
class Strong {
public:
    Strong() = default;
    explicit Strong(T* object) : object_(TR_RETAIN(object)) {}
    Strong(const Strong& other) : object_(TR_RETAIN(other.object_)) {}
    Strong& operator=(const Strong& other) {
        reset(other.object_);
        return *this;
    }
    ~Strong() { TR_RELEASE(object_); }

    void reset(T* object = nil) {
        T* old = object_;
        object_ = TR_RETAIN(object);
        TR_RELEASE(old);
    }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nil; }

private:
    T* object_ = nil;
};

}  // namespace trellin::platform::macos
