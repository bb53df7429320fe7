// MD5 through Boost.Uuids. Its digest type changed between Boost versions: older ones give four
// words whose RFC byte order is each word's most significant byte first, newer ones give the
// sixteen bytes directly. The RFC 1321 test vectors in the tests pin the result either way.

#include "services/file_digest.h"

#include <type_traits>

#include <boost/uuid/detail/md5.hpp>

namespace services {

struct md5_digest::impl {
    boost::uuids::detail::md5 md5;
};

md5_digest::md5_digest() : impl_(std::make_unique<impl>()) {}
md5_digest::~md5_digest() = default;
md5_digest::md5_digest(md5_digest&&) noexcept = default;
md5_digest& md5_digest::operator=(md5_digest&&) noexcept = default;

void md5_digest::add(const std::byte* data, std::size_t size) {
    if (size) impl_->md5.process_bytes(data, size);
}

md5_bytes md5_digest::finish() {
    using digest_type = boost::uuids::detail::md5::digest_type;
    using element = std::remove_extent_t<digest_type>;
    digest_type d;
    impl_->md5.get_digest(d);
    md5_bytes out{};
    if constexpr (sizeof(element) == 1) {
        static_assert(sizeof(digest_type) == 16, "an MD5 digest is 16 bytes");
        for (std::size_t i = 0; i < 16; ++i) out[i] = static_cast<std::uint8_t>(d[i]);
    } else {
        static_assert(std::extent_v<digest_type> == 4, "an MD5 digest is four 32-bit words");
        for (std::size_t w = 0; w < 4; ++w) {
            const auto word = static_cast<std::uint32_t>(d[w]);
            for (std::size_t b = 0; b < 4; ++b) out[w * 4 + b] = static_cast<std::uint8_t>(word >> (24 - 8 * b));
        }
    }
    return out;
}

byte_buffer to_buffer(const md5_bytes& digest) {
    byte_buffer out;
    for (std::uint8_t b : digest) out.push_back(std::byte{b});
    return out;
}

byte_buffer get_file_hash(const byte_buffer& content) {
    md5_digest d;
    d.add(content);
    return to_buffer(d.finish());
}

}  // namespace services
