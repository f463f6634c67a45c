#include "playback/mediacorecontroller.h"

int VolumeToGraphLevel(int volume) {
    // Above 4 the scale is 0.3 dB a step; 4 and below fall steeply to silence.
    return volume >= 5 ? 30 * volume - 3000 : 100 * volume - 10000;
}

int GraphLevelToVolume(int level) {
    return level <= -9500 ? level / 100 + 100 : level / 30 + 100;
}
