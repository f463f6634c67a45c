#pragma once
// The named values of the player core's play state and of the play mode.
//
// The play state (PlayerCore::PlayState, the value of PlayerEventPlayState)
// is the engine's PlayerState plus the two steps the core takes before the
// engine has a track: starting it, and fetching an online track.

#include "playback/mediacorecontroller.h"

enum PlayState : int {
    kPlayFailed = PlayerState::Error,         // the track could not be opened or fetched
    kPlayIdle = PlayerState::Closed,          // nothing opened
    kPlayStarting = 1,                        // a track was chosen
    kPlayFetching = 2,                        // an online track is connecting to its download
    kPlayBuffering = PlayerState::Buffering,  // playing, but waiting for the download
    kPlayOpened = PlayerState::Opened,
    kPlayPlaying = PlayerState::Playing,
    kPlayPaused = PlayerState::Paused,
    kPlaySeeking = PlayerState::Seeking,
    kPlayStopped = PlayerState::Stopped,  // stopped, reached the end, or buffering gave up
};

// The pause button takes the play button's place while a track plays or
// buffers (a buffering track resumes by itself).
inline bool ShowsPauseButton(int state) {
    return state == kPlayPlaying || state == kPlayBuffering;
}

// The configuration's playMode: what follows the end of a track.
enum PlayMode : int {
    kPlayModeSingle = 0,   // stop (or repeat the track when repeat is on)
    kPlayModeInOrder = 1,  // the next entry of the queue
    kPlayModeShuffle = 2,  // a random entry
};
