#pragma once
// Scrambling of downloaded cache files (".idx"). The downloader writes online
// tracks XOR-ed with the first four bytes of the cache key; the player
// unscrambles them when it reads. Scrambling and unscrambling are the same
// operation.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

// The 54-character cache key shared by the player and the downloader.
extern const char kCacheKey[];

// XORs count bytes at buffer, which start at the absolute file offset, with
// the key bytes (the byte at offset o uses key byte o mod 4).
void UnscrambleCacheBytes(void *buffer, std::int64_t count, std::int64_t fileOffset);

// The four scrambling bytes of a cache key given in the ANSI code page: its
// first four bytes, filled up with 0xFF when the key is shorter.
std::array<unsigned char, 4> CacheKeyBytes(const QByteArray &keyInAnsi);

// XORs count bytes at buffer, which start at the absolute file offset, with
// the given key bytes. The downloader uses it with the key it received.
void ScrambleCacheBytes(void *buffer, std::int64_t count, std::int64_t fileOffset,
                        const std::array<unsigned char, 4> &keyBytes);

// True when the path names a scrambled cache file (extension ".idx").
bool IsScrambledCachePath(const QString &path);
