/*
 * Declares the service object through which a program registers itself to launch at login, reads
 * the resulting status and opens the matching system settings.
 */
#pragma once
// https://developer.apple.com/documentation/servicemanagement/smappservice
#import <Foundation/Foundation.h>

// https://developer.apple.com/documentation/servicemanagement/smappservice/status-swift.enum
typedef NS_ENUM(NSInteger, SMAppServiceStatus) {
    // Registered but awaiting the user's approval is a value of its own, so code that tests only
    // for Enabled treats it as off.
    SMAppServiceStatusNotRegistered = 0,
    SMAppServiceStatusEnabled = 1,
    SMAppServiceStatusRequiresApproval = 2,
    SMAppServiceStatusNotFound = 3,
};

@interface SMAppService : NSObject
// https://developer.apple.com/documentation/servicemanagement/smappservice/mainapp
@property(class, nonatomic, readonly) SMAppService* mainAppService;
// https://developer.apple.com/documentation/servicemanagement/smappservice/status-swift.property
@property(nonatomic, readonly) SMAppServiceStatus status;
// https://developer.apple.com/documentation/servicemanagement/smappservice/register()
- (BOOL)registerAndReturnError:(NSError**)error;
// https://developer.apple.com/documentation/servicemanagement/smappservice/unregister()
- (BOOL)unregisterAndReturnError:(NSError**)error;
// https://developer.apple.com/documentation/servicemanagement/smappservice/opensystemsettingsloginitems()
+ (void)openSystemSettingsLoginItems;
// Registering and unregistering return a BOOL and fill the error on failure, so check the result
// before reading the error.
@end
