#pragma once
// https://developer.apple.com/documentation/mediaplayer
#import <AppKit/AppKit.h>
#include <CoreGraphics/CoreGraphics.h>

// https://developer.apple.com/documentation/mediaplayer/mpremotecommandhandlerstatus
typedef NS_ENUM(NSInteger, MPRemoteCommandHandlerStatus) {
    MPRemoteCommandHandlerStatusSuccess = 0,
    MPRemoteCommandHandlerStatusNoSuchContent = 100,
    MPRemoteCommandHandlerStatusNoActionableNowPlayingItem = 110,
    MPRemoteCommandHandlerStatusDeviceNotFound = 120,
    MPRemoteCommandHandlerStatusCommandFailed = 200,
};

// https://developer.apple.com/documentation/mediaplayer/mpremotecommandevent
@interface MPRemoteCommandEvent : NSObject
@end

// https://developer.apple.com/documentation/mediaplayer/mpremotecommand
@interface MPRemoteCommand : NSObject
// https://developer.apple.com/documentation/mediaplayer/mpremotecommand/isenabled
@property(nonatomic, assign, getter=isEnabled) BOOL enabled;
// https://developer.apple.com/documentation/mediaplayer/mpremotecommand/addtarget(_:action:)
- (void)addTarget:(id)target action:(SEL)action;
// https://developer.apple.com/documentation/mediaplayer/mpremotecommand/removetarget(_:)
- (void)removeTarget:(id)target;
@end

// https://developer.apple.com/documentation/mediaplayer/mpremotecommandcenter
@interface MPRemoteCommandCenter : NSObject
// https://developer.apple.com/documentation/mediaplayer/mpremotecommandcenter/shared()
+ (MPRemoteCommandCenter*)sharedCommandCenter;
@property(nonatomic, readonly) MPRemoteCommand* playCommand;
@property(nonatomic, readonly) MPRemoteCommand* pauseCommand;
@property(nonatomic, readonly) MPRemoteCommand* togglePlayPauseCommand;
@property(nonatomic, readonly) MPRemoteCommand* nextTrackCommand;
@property(nonatomic, readonly) MPRemoteCommand* previousTrackCommand;
@end

// https://developer.apple.com/documentation/mediaplayer/mpnowplayingplaybackstate
typedef NS_ENUM(NSUInteger, MPNowPlayingPlaybackState) {
    MPNowPlayingPlaybackStateUnknown = 0,
    MPNowPlayingPlaybackStatePlaying = 1,
    MPNowPlayingPlaybackStatePaused = 2,
    MPNowPlayingPlaybackStateStopped = 3,
    MPNowPlayingPlaybackStateInterrupted = 4,
};

// https://developer.apple.com/documentation/mediaplayer/mpnowplayinginfocenter
@interface MPNowPlayingInfoCenter : NSObject
// https://developer.apple.com/documentation/mediaplayer/mpnowplayinginfocenter/default()
+ (MPNowPlayingInfoCenter*)defaultCenter;
// https://developer.apple.com/documentation/mediaplayer/mpnowplayinginfocenter/nowplayinginfo
@property(nonatomic, copy) NSDictionary* nowPlayingInfo;
// https://developer.apple.com/documentation/mediaplayer/mpnowplayinginfocenter/playbackstate
@property(nonatomic) MPNowPlayingPlaybackState playbackState;
@end

// https://developer.apple.com/documentation/mediaplayer/mpmediaitemartwork
@interface MPMediaItemArtwork : NSObject
// https://developer.apple.com/documentation/mediaplayer/mpmediaitemartwork/init(boundssize:requesthandler:)
- (instancetype)initWithBoundsSize:(CGSize)boundsSize requestHandler:(NSImage* (^)(CGSize size))requestHandler;
@end

// https://developer.apple.com/documentation/mediaplayer/general-media-item-property-keys
extern NSString* const MPMediaItemPropertyTitle;
extern NSString* const MPMediaItemPropertyArtist;
extern NSString* const MPMediaItemPropertyAlbumTitle;
extern NSString* const MPMediaItemPropertyPlaybackDuration;
extern NSString* const MPMediaItemPropertyArtwork;
// https://developer.apple.com/documentation/mediaplayer/mpnowplayinginfopropertyplaybackrate
extern NSString* const MPNowPlayingInfoPropertyPlaybackRate;
// https://developer.apple.com/documentation/mediaplayer/mpnowplayinginfopropertyelapsedplaybacktime
extern NSString* const MPNowPlayingInfoPropertyElapsedPlaybackTime;
