#pragma once
// Scrambling of downloaded cache files (".idx"). The downloader writes online
// tracks XOR-ed with the first four bytes of the cache key; the player
// unscrambles them when it reads. Scrambling and unscrambling are the same
// operation.

#include <QByteArray>
#include <QString>

#include <cstdint>

// The 54-character cache key shared by the player and the downloader.
extern const char kCacheKey[];

// XORs count bytes at buffer, which start at the absolute file offset, with
// the key bytes (the byte at offset o uses key byte o mod 4).
void UnscrambleCacheBytes(void *buffer, std::int64_t count, std::int64_t fileOffset);

// True when the path names a scrambled cache file (extension ".idx").
bool IsScrambledCachePath(const QString &path);
