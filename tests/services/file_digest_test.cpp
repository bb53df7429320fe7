// The MD5 digest against the RFC 1321 test vectors, whole and fed in pieces; the emulator's own
// digest against the same vectors, since the file tests rest on both agreeing with the RFC.

#include <gtest/gtest.h>

#include <string>

#include "scale_emulator.h"
#include "services/file_digest.h"

namespace {

struct vector_case {
    std::string input;
    std::string hex;
};

const vector_case rfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

template <class Bytes>
std::string hex(const Bytes& b) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (auto v : b) {
        const auto x = static_cast<unsigned>(v);
        out += digits[(x >> 4) & 0xF];
        out += digits[x & 0xF];
    }
    return out;
}

byte_buffer buffer(const std::string& s) {
    byte_buffer b;
    for (char ch : s) b.push_back(static_cast<std::byte>(ch));
    return b;
}

}  // namespace

TEST(FileDigest, RfcVectorsWholeAndInPieces) {
    for (const auto& v : rfc1321) {
        SCOPED_TRACE(v.input);
        EXPECT_EQ(hex(services::get_file_hash(buffer(v.input))), v.hex);
        // Pieces of 1, 2, 3, ... bytes: the digest of a streamed file is the digest of the whole.
        services::md5_digest d;
        const byte_buffer b = buffer(v.input);
        for (std::size_t at = 0, n = 1; at < b.size(); at += n, ++n) d.add(b.data() + at, std::min(n, b.size() - at));
        EXPECT_EQ(hex(d.finish()), v.hex);
    }
}

TEST(FileDigest, LongInputAcrossManyBlocks) {
    // A million 'a's: the RFC's long case, fed in packs of the transfer's size.
    const byte_buffer pack(60000, std::byte{'a'});
    services::md5_digest d;
    std::size_t left = 1000000;
    while (left) {
        const std::size_t n = std::min(left, pack.size());
        d.add(pack.data(), n);
        left -= n;
    }
    EXPECT_EQ(hex(d.finish()), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(FileDigest, EmulatorDigestAgrees) {
    for (const auto& v : rfc1321) {
        SCOPED_TRACE(v.input);
        EXPECT_EQ(hex(emu::md5_of(emu::bytes(v.input.begin(), v.input.end()))), v.hex);
    }
    const emu::emu_file made_up = emu::emu_file::generated(200000);
    emu::bytes all;
    made_up.read(0, 200000, all);
    EXPECT_EQ(made_up.digest, emu::md5_of(all));
}
