// The image digests against the standards' own test values (RFC 1321,
// FIPS 180-4's examples) and zlib's CRC-32; lengths around the padding's
// borders are compared with coreutils by the process tests.
#include <gtest/gtest.h>

#include <string>

#include "digests.h"
#include "support/rows.h"

namespace {

struct DigestRow {
    const char* name;
    std::string input;
    const char* crc32;
    const char* md5;
    const char* sha1;
    const char* sha256;
};

const DigestRow kDigestRows[] = {
    {"empty", "", "00000000", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "352441c2", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"the nine digits", "123456789", "cbf43926", "25f9e794323b453885f5181f1b624d0b",
     "f7c3bc1d808e04732adf679965ccc34ca7ae3441", "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225"},
    {"56 bytes, a second padding block", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "171a3f5f",
     "8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"a million a", std::string(1000000, 'a'), "dc25bfbc", "7707d6ae4e027c70eea2a935c2296f21",
     "34aa973cd4c4daa4f61eeb2bdbad27316534016f", "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

struct Digests : ::testing::TestWithParam<DigestRow> {};

TEST_P(Digests, AreTheStandardsValues) {
    const DigestRow& c = GetParam();
    const ImageDigests d = image_digests(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size());
    EXPECT_EQ(d.crc32, c.crc32);
    EXPECT_EQ(d.md5, c.md5);
    EXPECT_EQ(d.sha1, c.sha1);
    EXPECT_EQ(d.sha256, c.sha256);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Digests, ::testing::ValuesIn(kDigestRows), RowName());

}  // namespace
