/*
 * Checks the cache byte transform: the key string's length and characters, how four key bytes come
 * from it, and how the transform uses them. The key byte for each byte is chosen by its absolute
 * file offset modulo 4. So a buffer split into pieces gives the same result as one call, and
 * applying the transform twice restores the input.
 */
#include "net/cachescramble.h"

#include <gtest/gtest.h>
#include <QByteArray>

#include <cstring>

TEST(CacheScramble, KeyIsFiftyFourPrintableCharacters) {
    ASSERT_EQ(std::strlen(kCacheKey), 54u);
    for (const char *c = kCacheKey; *c; ++c)
        EXPECT_TRUE(*c >= 0x20 && *c < 0x7f) << int(*c);
    // Only the first four characters of the key become key bytes.
    const auto keyBytes = CacheKeyBytes(kCacheKey);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(keyBytes[i], static_cast<unsigned char>(kCacheKey[i]));
}

TEST(CacheScramble, KeyBytesFollowTheAbsoluteOffset) {
    const auto key = CacheKeyBytes(kCacheKey);
    struct Case {
        std::int64_t offset;
        int firstKeyByte;
    };
    // The key index is the offset modulo 4. 6 gives 2, 7 gives 3, 2^32+5 gives 1 and 2^40+3 gives
    // 3, so offsets beyond 32 bits must keep their low bits.
    const Case cases[] = {{0, 0}, {6, 2}, {7, 3}, {(1LL << 32) + 5, 1}, {(1LL << 40) + 3, 3}};
    for (const Case &c : cases) {
        unsigned char zeros[6] = {};
        // Transforming zero bytes exposes the key bytes themselves.
        UnscrambleCacheBytes(zeros, 6, c.offset);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(zeros[i], key[(c.firstKeyByte + i) % 4]) << c.offset << " " << i;
    }
}

TEST(CacheScramble, PiecewiseEqualsWholeAndTwiceRestores) {
    QByteArray original(1000, Qt::Uninitialized);
    for (int i = 0; i < original.size(); ++i)
        original[i] = static_cast<char>(i * 37 + 11);
    QByteArray whole = original;
    UnscrambleCacheBytes(whole.data(), whole.size(), 0);
    QByteArray pieces = original;
    // Each piece passes its own absolute offset (0, 3 and 503), which is why the pieces match the
    // whole.
    UnscrambleCacheBytes(pieces.data(), 3, 0);
    UnscrambleCacheBytes(pieces.data() + 3, 500, 3);
    UnscrambleCacheBytes(pieces.data() + 503, 497, 503);
    EXPECT_EQ(pieces, whole);
    EXPECT_NE(whole, original);
    UnscrambleCacheBytes(whole.data(), whole.size(), 0);
    EXPECT_EQ(whole, original);
}

TEST(CacheScramble, ShortKeysAreFilledWithFF) {
    const auto bytes = CacheKeyBytes("ab");
    EXPECT_EQ(bytes[0], 'a');
    EXPECT_EQ(bytes[1], 'b');
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes[3], 0xFF);
    EXPECT_EQ(CacheKeyBytes("")[0], 0xFF);
    // The extension check ignores case and looks only at the last suffix.
    EXPECT_TRUE(IsScrambledCachePath("/a/b.idx"));
    EXPECT_TRUE(IsScrambledCachePath("/a/b.IDX"));
    EXPECT_FALSE(IsScrambledCachePath("/a/b.idx.mp3"));
}
