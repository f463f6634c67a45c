// A BASS add-on stand-in: enables one container format in libbass.so when
// BASS_PluginLoad loads it.
#define QV_EXPORT extern "C" __attribute__((visibility("default")))

QV_EXPORT const char *BASSplugin_Formats() {
    return QV_BASS_ADDON_FORMATS;
}
