/*
 * XORs buffer bytes with a four-byte key picked by absolute file offset, so any block can be
 * processed on its own and applying it twice restores the bytes. The player uses fixed key bytes;
 * the downloader derives its own through CacheKeyBytes.
 */
#include "net/cachescramble.h"

const char kCacheKey[] = "Qv7unaro#CacheKey:4d1f9a2c-Kettrel-b41e8055-6f2a91c3d7";
static_assert(sizeof(kCacheKey) == 55, "the cache key has 54 characters");

namespace {
// The key is plain ASCII, so its bytes in the ANSI code page are the
// characters themselves.
constexpr std::array<unsigned char, 4> kKeyBytes = {'Q', 'v', '7', 'u'};
}  // namespace

std::array<unsigned char, 4> CacheKeyBytes(const QByteArray &keyInAnsi) {
    // A key shorter than four bytes keeps 0xFF in the missing places; an empty key gives all 0xFF.
    std::array<unsigned char, 4> bytes = {0xFF, 0xFF, 0xFF, 0xFF};
    for (int i = 0; i < 4 && i < keyInAnsi.size(); ++i)
        bytes[i] = static_cast<unsigned char>(keyInAnsi[i]);
    return bytes;
}

void ScrambleCacheBytes(void *buffer, std::int64_t count, std::int64_t fileOffset,
                        const std::array<unsigned char, 4> &keyBytes) {
    auto *bytes = static_cast<unsigned char *>(buffer);
    // For offset 6, the first byte uses key byte 2 and the next uses key byte 3.
    for (std::int64_t i = 0; i < count; ++i)
        bytes[i] ^= keyBytes[(fileOffset + i) & 3];
}

void UnscrambleCacheBytes(void *buffer, std::int64_t count, std::int64_t fileOffset) {
    ScrambleCacheBytes(buffer, count, fileOffset, kKeyBytes);
}

bool IsScrambledCachePath(const QString &path) {
    return path.endsWith(QLatin1String(".idx"), Qt::CaseInsensitive);
}
