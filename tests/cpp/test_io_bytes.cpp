// The 16-byte form: high part then low part, each little-endian binary64,
// copied bit for bit in both directions.
#include <cstring>
#include <limits>
#include <random>

#include "tandem/tandem_io.h"
#include "test_support.h"

using namespace tt;

namespace {

struct BytesCase {
    const char* what;
    tandem x;
    uint8_t bytes[16];
};

const BytesCase kBytes[] = {
    {"(1, 2^-60)", T(1.0, 0x1p-60),
     {0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 0, 0, 0, 0, 0, 0, 0x30, 0x3c}},
    {"(-0, +0): the sign bit of the high part", T(-0.0, 0.0),
     {0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"unnormalised: low part larger than high part", T(1.0, 3.0),
     {0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 0, 0, 0, 0, 0, 0, 0x08, 0x40}},
    {"(0.1, -5.55e-18)", T(0x1.999999999999ap-4, -0x1.999999999999ap-58),
     {0x9a, 0x99, 0x99, 0x99, 0x99, 0x99, 0xb9, 0x3f, 0x9a, 0x99, 0x99, 0x99, 0x99, 0x99, 0x59, 0xbc}},
};

TEST(Bytes, GoldenForms) {
    for (const auto& c : kBytes) {
        uint8_t out[16];
        tandem_to_bytes(out, c.x);
        EXPECT_EQ(std::memcmp(out, c.bytes, 16), 0) << c.what;
        EXPECT_TRUE(matches(tandem_from_bytes(c.bytes), bits_of(hi(c.x), lo(c.x)))) << c.what;
    }
}

// Any 128 bits survive the round trip, NaN payloads and signs included, at
// any alignment of the buffer.
TEST(Bytes, RoundTripIsIdentityOnEveryBitPattern) {
    std::mt19937_64 rng(5);
    alignas(16) uint8_t storage[32];
    const uint64_t specials[] = {0x7ff8000000000000, 0xfff8000000000001, 0x7ff0000000000001,
                                 0x7ff0000000000000, 0x8000000000000000, 0x0000000000000001};
    for (int i = 0; i < 20000; ++i) {
        uint64_t h = rng(), l = rng();
        if (i < 36) h = specials[i % 6], l = specials[i / 6];
        const tandem x = T(from_bits(h), from_bits(l));
        uint8_t* out = storage + (i % 16);
        tandem_to_bytes(out, x);
        uint64_t stored_h, stored_l;
        std::memcpy(&stored_h, out, 8);
        std::memcpy(&stored_l, out + 8, 8);
        ASSERT_EQ(stored_h, h);
        ASSERT_EQ(stored_l, l);
        ASSERT_TRUE(matches(tandem_from_bytes(out), raw_bits(h, l)));
    }
}

TEST(Bytes, NullPointers) {
    tandem_to_bytes(nullptr, T(1.0));  // nothing to write to, nothing happens
    EXPECT_TRUE(matches(tandem_from_bytes(nullptr), bits_of(0.0, 0.0)));
}

}  // namespace
