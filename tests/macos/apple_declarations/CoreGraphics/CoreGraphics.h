#pragma once
// https://developer.apple.com/documentation/corefoundation/cgsize
// On macOS, NSSize is CGSize.
#import <Foundation/Foundation.h>

typedef NSSize CGSize;
