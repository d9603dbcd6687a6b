/*
 * Declares the part of the MediaPlayer interface through which a program takes play, pause and
 * track commands from the system and tells it what is playing. Two shared objects divide the work.
 * The command center holds one command object for each action, and a target and selector
 * registered there answer it with a handler status. The info center goes the other way: it takes a
 * dictionary under the keys at the end plus a separate playback state. These are declarations
 * alone, so a program that uses the classes or key constants also has to link their definitions.
 */
#pragma once
// https://developer.apple.com/documentation/mediaplayer
#import <AppKit/AppKit.h>
#include <CoreGraphics/CoreGraphics.h>

// https://developer.apple.com/documentation/mediaplayer/mpremotecommandhandlerstatus
typedef NS_ENUM(NSInteger, MPRemoteCommandHandlerStatus) {
    // Success is zero and the failures are nonzero, so a status must be compared by name: tested
    // as a truth value, success would read as false.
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
// Targets are registered as an object and a selector, so the compiler does not check the action's
// signature. A wrong selector shows up only when the command is sent.
@end

// https://developer.apple.com/documentation/mediaplayer/mpshuffletype
typedef NS_ENUM(NSInteger, MPShuffleType) {
    // Shuffle and repeat are distinct enums whose numbers overlap: 1 is items here but one track
    // in the repeat type. Convert by name, not by casting one to the other.
    MPShuffleTypeOff = 0,
    MPShuffleTypeItems = 1,
    MPShuffleTypeCollections = 2,
};

// https://developer.apple.com/documentation/mediaplayer/mprepeattype
typedef NS_ENUM(NSInteger, MPRepeatType) {
    // One comes before All, so a button that steps Off, All, One cannot just add 1 to the value: 0
    // + 1 gives One.
    MPRepeatTypeOff = 0,
    MPRepeatTypeOne = 1,
    MPRepeatTypeAll = 2,
};

// https://developer.apple.com/documentation/mediaplayer/mpchangeshufflemodecommand
@interface MPChangeShuffleModeCommand : MPRemoteCommand
// https://developer.apple.com/documentation/mediaplayer/mpchangeshufflemodecommand/currentshuffletype
@property(nonatomic, assign) MPShuffleType currentShuffleType;
// The current type is writable on the command, which is how the program reports its own mode. The
// mode the user asks for arrives in the event instead.
@end

// https://developer.apple.com/documentation/mediaplayer/mpchangerepeatmodecommand
@interface MPChangeRepeatModeCommand : MPRemoteCommand
// https://developer.apple.com/documentation/mediaplayer/mpchangerepeatmodecommand/currentrepeattype
@property(nonatomic, assign) MPRepeatType currentRepeatType;
// As with shuffle, this is the program's side of the mode. It has to be set again whenever the
// program changes the mode itself, or the system goes on showing the old one.
@end

// https://developer.apple.com/documentation/mediaplayer/mpchangeshufflemodecommandevent
@interface MPChangeShuffleModeCommandEvent : MPRemoteCommandEvent
// https://developer.apple.com/documentation/mediaplayer/mpchangeshufflemodecommandevent/shuffletype
@property(nonatomic, readonly) MPShuffleType shuffleType;
// Read-only, since it carries the user's request. An action that needs it must take the event as
// this subclass, because the base event declares no type.
@end

// https://developer.apple.com/documentation/mediaplayer/mpchangerepeatmodecommandevent
@interface MPChangeRepeatModeCommandEvent : MPRemoteCommandEvent
// https://developer.apple.com/documentation/mediaplayer/mpchangerepeatmodecommandevent/repeattype
@property(nonatomic, readonly) MPRepeatType repeatType;
@end

// https://developer.apple.com/documentation/mediaplayer/mpremotecommandcenter
@interface MPRemoteCommandCenter : NSObject
// https://developer.apple.com/documentation/mediaplayer/mpremotecommandcenter/shared()
+ (MPRemoteCommandCenter*)sharedCommandCenter;
// Read-only covers just the pointer: the command object cannot be replaced, but its enabled flag
// and its targets can still be changed through it.
@property(nonatomic, readonly) MPRemoteCommand* playCommand;
@property(nonatomic, readonly) MPRemoteCommand* pauseCommand;
// Carries no wanted state, unlike play and pause, so the handler must look at the current playback
// state to choose.
@property(nonatomic, readonly) MPRemoteCommand* togglePlayPauseCommand;
@property(nonatomic, readonly) MPRemoteCommand* nextTrackCommand;
@property(nonatomic, readonly) MPRemoteCommand* previousTrackCommand;
// https://developer.apple.com/documentation/mediaplayer/mpremotecommandcenter/changeshufflemodecommand
@property(nonatomic, readonly) MPChangeShuffleModeCommand* changeShuffleModeCommand;
// https://developer.apple.com/documentation/mediaplayer/mpremotecommandcenter/changerepeatmodecommand
@property(nonatomic, readonly) MPChangeRepeatModeCommand* changeRepeatModeCommand;
@end

// https://developer.apple.com/documentation/mediaplayer/mpnowplayingplaybackstate
typedef NS_ENUM(NSUInteger, MPNowPlayingPlaybackState) {
    // Based on NSUInteger, where the other enums here use NSInteger. Zero is Unknown, so a
    // zero-initialized state does not claim that playback has stopped.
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
// The dictionary property is declared copy, so changing a mutable dictionary after assigning it
// has no effect on what was published. Assign a whole new one for each update.
@end

// https://developer.apple.com/documentation/mediaplayer/mpmediaitemartwork
@interface MPMediaItemArtwork : NSObject
// https://developer.apple.com/documentation/mediaplayer/mpmediaitemartwork/init(boundssize:requesthandler:)
- (instancetype)initWithBoundsSize:(CGSize)boundsSize requestHandler:(NSImage* (^)(CGSize size))requestHandler;
// The image is asked for through a block that receives a size, so whatever the block captures must
// stay valid after the initializer returns.
@end

// https://developer.apple.com/documentation/mediaplayer/general-media-item-property-keys
extern NSString* const MPMediaItemPropertyTitle;
extern NSString* const MPMediaItemPropertyArtist;
extern NSString* const MPMediaItemPropertyAlbumTitle;
// The duration and the elapsed time are numbers in seconds, boxed as NSNumber because a dictionary
// holds objects.
extern NSString* const MPMediaItemPropertyPlaybackDuration;
// The value under this key is an MPMediaItemArtwork, not a bare NSImage.
extern NSString* const MPMediaItemPropertyArtwork;
// https://developer.apple.com/documentation/mediaplayer/mpnowplayinginfopropertyplaybackrate
extern NSString* const MPNowPlayingInfoPropertyPlaybackRate;
// https://developer.apple.com/documentation/mediaplayer/mpnowplayinginfopropertyelapsedplaybacktime
extern NSString* const MPNowPlayingInfoPropertyElapsedPlaybackTime;
