#pragma once
// The MD5 digest (RFC 1321) of file contents, fed in pieces so that a file never has to be held whole.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/types.h"

namespace services {

using md5_bytes = std::array<std::uint8_t, 16>;

class md5_digest {
public:
    md5_digest();
    ~md5_digest();
    md5_digest(md5_digest&&) noexcept;
    md5_digest& operator=(md5_digest&&) noexcept;

    void add(const std::byte* data, std::size_t size);
    void add(const byte_buffer& data) { add(data.data(), data.size()); }
    // The 16 digest bytes in the order RFC 1321 defines; the digest cannot be fed after this.
    md5_bytes finish();

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

// The digest of one buffer (any size, the empty one included).
byte_buffer get_file_hash(const byte_buffer& content);
byte_buffer to_buffer(const md5_bytes& digest);

}  // namespace services
