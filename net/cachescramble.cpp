#include "net/cachescramble.h"

const char kCacheKey[] = "Qv7unaro#CacheKey:4d1f9a2c-Kettrel-b41e8055-6f2a91c3d7";
static_assert(sizeof(kCacheKey) == 55, "the cache key has 54 characters");

namespace {
// The key is plain ASCII, so its bytes in the ANSI code page are the
// characters themselves.
constexpr unsigned char kKeyBytes[4] = {'Q', 'v', '7', 'u'};
}  // namespace

void UnscrambleCacheBytes(void *buffer, std::int64_t count, std::int64_t fileOffset) {
    auto *bytes = static_cast<unsigned char *>(buffer);
    for (std::int64_t i = 0; i < count; ++i)
        bytes[i] ^= kKeyBytes[(fileOffset + i) & 3];
}

bool IsScrambledCachePath(const QString &path) {
    return path.endsWith(QLatin1String(".idx"), Qt::CaseInsensitive);
}
