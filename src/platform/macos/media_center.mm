#include "platform/macos/media_center.h"

#import <AppKit/AppKit.h>
#import <MediaPlayer/MediaPlayer.h>

#include "platform/macos/ns_text.h"
#include "platform/macos/objc_memory.h"

#include <array>
#include <chrono>
#include <utility>

@interface TRRemoteCommandTarget : NSObject {
    std::function<trellin::platform::CommandStatus()> handler_;
}
- (id)initWithHandler:(std::function<trellin::platform::CommandStatus()>)handler;
- (MPRemoteCommandHandlerStatus)handleCommand:(MPRemoteCommandEvent*)event;
@end

@implementation TRRemoteCommandTarget

- (id)initWithHandler:(std::function<trellin::platform::CommandStatus()>)handler {
    self = [super init];
    if (self != nil) handler_ = std::move(handler);
    return self;
}

- (MPRemoteCommandHandlerStatus)handleCommand:(MPRemoteCommandEvent*)event {
    (void)event;
    if (!handler_) return MPRemoteCommandHandlerStatusCommandFailed;
    return static_cast<MPRemoteCommandHandlerStatus>(handler_());
}

@end

// The change-shuffle and change-repeat commands, handed on as the core's
// shuffle and loop status.
@interface TRPlayModeTarget : NSObject {
    trellin::platform::PlayModeHandlers handlers_;
}
- (id)initWithHandlers:(trellin::platform::PlayModeHandlers)handlers;
- (MPRemoteCommandHandlerStatus)changeShuffle:(MPChangeShuffleModeCommandEvent*)event;
- (MPRemoteCommandHandlerStatus)changeRepeat:(MPChangeRepeatModeCommandEvent*)event;
@end

@implementation TRPlayModeTarget

- (id)initWithHandlers:(trellin::platform::PlayModeHandlers)handlers {
    self = [super init];
    if (self != nil) handlers_ = std::move(handlers);
    return self;
}

- (MPRemoteCommandHandlerStatus)changeShuffle:(MPChangeShuffleModeCommandEvent*)event {
    if (!handlers_.shuffle) return MPRemoteCommandHandlerStatusCommandFailed;
    // Items or collections: the speaker shuffles its queue either way.
    handlers_.shuffle([event shuffleType] != MPShuffleTypeOff);
    return MPRemoteCommandHandlerStatusSuccess;
}

- (MPRemoteCommandHandlerStatus)changeRepeat:(MPChangeRepeatModeCommandEvent*)event {
    using trellin::platform::LoopStatus;
    if (!handlers_.loop) return MPRemoteCommandHandlerStatusCommandFailed;
    switch ([event repeatType]) {
    case MPRepeatTypeOff: handlers_.loop(LoopStatus::none); return MPRemoteCommandHandlerStatusSuccess;
    case MPRepeatTypeOne: handlers_.loop(LoopStatus::track); return MPRemoteCommandHandlerStatusSuccess;
    case MPRepeatTypeAll: handlers_.loop(LoopStatus::playlist); return MPRemoteCommandHandlerStatusSuccess;
    }
    return MPRemoteCommandHandlerStatusCommandFailed;
}

@end

namespace trellin::platform::macos {
namespace {

MPRepeatType repeat_type(LoopStatus loop) {
    switch (loop) {
    case LoopStatus::track: return MPRepeatTypeOne;
    case LoopStatus::playlist: return MPRepeatTypeAll;
    case LoopStatus::none: break;
    }
    return MPRepeatTypeOff;
}

MPRemoteCommand* command_object(RemoteCommand command) {
    MPRemoteCommandCenter* center = [MPRemoteCommandCenter sharedCommandCenter];
    switch (command) {
    case RemoteCommand::play: return [center playCommand];
    case RemoteCommand::pause: return [center pauseCommand];
    case RemoteCommand::toggle_play_pause: return [center togglePlayPauseCommand];
    case RemoteCommand::next_track: return [center nextTrackCommand];
    case RemoteCommand::previous_track: return [center previousTrackCommand];
    }
    return nil;
}

MPNowPlayingPlaybackState playback_state(PlaybackState state) {
    switch (state) {
    case PlaybackState::playing: return MPNowPlayingPlaybackStatePlaying;
    case PlaybackState::paused: return MPNowPlayingPlaybackStatePaused;
    case PlaybackState::unknown: return MPNowPlayingPlaybackStateUnknown;
    }
    return MPNowPlayingPlaybackStateUnknown;
}

// The local copy of the album art, or nil.
MPMediaItemArtwork* artwork(const std::string& art_url) {
    if (art_url.empty()) return nil;
    NSURL* url = [NSURL URLWithString:ns_text(art_url)];
    if (url == nil || ![url isFileURL]) return nil;
    NSImage* image = TR_AUTORELEASE([[NSImage alloc] initWithContentsOfURL:url]);
    if (image == nil) return nil;
    return TR_AUTORELEASE([[MPMediaItemArtwork alloc] initWithBoundsSize:[image size]
                                                          requestHandler:^NSImage*(CGSize) {
                                                            return image;
                                                          }]);
}

double elapsed_seconds(const NowPlaying& info) {
    const auto length =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(info.length_us));
    const auto at = position_at(*info.position, std::chrono::steady_clock::now(),
                                info.state == PlaybackState::playing ? info.rate : 0.0, length);
    return std::chrono::duration<double>(at).count();
}

constexpr std::array all_commands = {RemoteCommand::play, RemoteCommand::pause, RemoteCommand::toggle_play_pause,
                                     RemoteCommand::next_track, RemoteCommand::previous_track};

}  // namespace

struct MediaCenter::Impl {
    std::array<Strong<TRRemoteCommandTarget>, all_commands.size()>
        targets;  // MPRemoteCommand does not retain its target
    Strong<TRPlayModeTarget> play_modes;
    bool keys_enabled = true;
    bool can_next = true;
    bool can_previous = true;
    bool modes_shown = false;  // the last entry had shuffle and the loop status

    // A disabled command does not take its key from other apps.
    // https://developer.apple.com/documentation/mediaplayer/mpremotecommand/isenabled
    void apply_enabled() const {
        for (RemoteCommand command : all_commands) {
            MPRemoteCommand* object = command_object(command);
            if (object == nil || !targets[static_cast<std::size_t>(command)]) continue;
            bool on = keys_enabled;
            if (command == RemoteCommand::next_track) on = on && can_next;
            if (command == RemoteCommand::previous_track) on = on && can_previous;
            [object setEnabled:on ? YES : NO];
        }
        MPRemoteCommandCenter* center = [MPRemoteCommandCenter sharedCommandCenter];
        const BOOL modes = keys_enabled && modes_shown && play_modes ? YES : NO;
        [[center changeShuffleModeCommand] setEnabled:modes];
        [[center changeRepeatModeCommand] setEnabled:modes];
    }
};

MediaCenter::MediaCenter() : impl_(std::make_unique<Impl>()) {}
MediaCenter::~MediaCenter() = default;

void MediaCenter::register_command(RemoteCommand command, std::function<CommandStatus()> handler) {
    MPRemoteCommand* object = command_object(command);
    if (object == nil) return;
    TRRemoteCommandTarget* target = TR_AUTORELEASE([[TRRemoteCommandTarget alloc] initWithHandler:std::move(handler)]);
    Strong<TRRemoteCommandTarget>& slot = impl_->targets[static_cast<std::size_t>(command)];
    if (slot) [object removeTarget:slot.get()];
    slot.reset(target);
    [object addTarget:target action:@selector(handleCommand:)];
    impl_->apply_enabled();
}

void MediaCenter::set_play_mode_handlers(PlayModeHandlers handlers) {
    MPRemoteCommandCenter* center = [MPRemoteCommandCenter sharedCommandCenter];
    TRPlayModeTarget* target = TR_AUTORELEASE([[TRPlayModeTarget alloc] initWithHandlers:std::move(handlers)]);
    if (impl_->play_modes) {
        [[center changeShuffleModeCommand] removeTarget:impl_->play_modes.get()];
        [[center changeRepeatModeCommand] removeTarget:impl_->play_modes.get()];
    }
    impl_->play_modes.reset(target);
    [[center changeShuffleModeCommand] addTarget:target action:@selector(changeShuffle:)];
    [[center changeRepeatModeCommand] addTarget:target action:@selector(changeRepeat:)];
    impl_->apply_enabled();
}

void MediaCenter::set_keys_enabled(bool enabled) {
    impl_->keys_enabled = enabled;
    impl_->apply_enabled();
}

void MediaCenter::publish(const NowPlaying& info) {
    NSMutableDictionary* entry = [NSMutableDictionary dictionary];
    entry[MPMediaItemPropertyTitle] = ns_text(info.title);
    entry[MPNowPlayingInfoPropertyPlaybackRate] = @(info.rate);
    if (!info.artist.empty()) entry[MPMediaItemPropertyArtist] = ns_text(info.artist);
    if (!info.album.empty()) entry[MPMediaItemPropertyAlbumTitle] = ns_text(info.album);
    if (info.length_us > 0) entry[MPMediaItemPropertyPlaybackDuration] = @(static_cast<double>(info.length_us) / 1e6);
    // The system moves the elapsed time on at the playback rate from the
    // moment the entry is set: it is given as of now.
    if (info.position) entry[MPNowPlayingInfoPropertyElapsedPlaybackTime] = @(elapsed_seconds(info));
    if (MPMediaItemArtwork* art = artwork(info.art_url)) entry[MPMediaItemPropertyArtwork] = art;

    MPNowPlayingInfoCenter* center = [MPNowPlayingInfoCenter defaultCenter];
    [center setPlaybackState:playback_state(info.state)];
    [center setNowPlayingInfo:entry];

    // What the system's controls show as the current modes.
    MPRemoteCommandCenter* commands = [MPRemoteCommandCenter sharedCommandCenter];
    impl_->modes_shown = info.shuffle && info.loop;
    if (impl_->modes_shown) {
        [[commands changeShuffleModeCommand]
            setCurrentShuffleType:*info.shuffle ? MPShuffleTypeItems : MPShuffleTypeOff];
        [[commands changeRepeatModeCommand] setCurrentRepeatType:repeat_type(*info.loop)];
    }

    impl_->can_next = info.can_next;
    impl_->can_previous = info.can_previous;
    impl_->apply_enabled();
}

}  // namespace trellin::platform::macos
