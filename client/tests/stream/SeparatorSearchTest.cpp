#include "stream/SeparatorSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using tavrix_pipeline::findSeparator;
using tavrix_pipeline::UuidBytes;

namespace {

const UuidBytes CLOUD = {'\xda', '\xfe', '\x67', '\xb1', '\xe4', '\x38', '\x02', '\xa6',
                         '\xd8', '\x87', '\x49', '\x51', '\x74', '\xba', '\x37', '\x17'};
const UuidBytes ENCRYPTED = {'\x8c', '\xcf', '\xa7', '\xd5', '\x57', '\xab', '\x1e', '\x77',
                             '\x6f', '\xd3', '\x0b', '\x31', '\x3e', '\x08', '\xc8', '\xc3'};

// The search byte by byte: what the one-pass search must find.
int reference(const std::string& data, int from, bool& encrypted)
{
    for (int i = from; i + 16 <= static_cast<int>(data.size()); ++i) {
        if (std::memcmp(data.data() + i, CLOUD.data(), 16) == 0) {
            encrypted = false;
            return i;
        }
        if (std::memcmp(data.data() + i, ENCRYPTED.data(), 16) == 0) {
            encrypted = true;
            return i;
        }
    }
    return -1;
}

} // namespace

// Separators at every offset of buffers around the 32-byte rounds of the
// search, behind decoys that share their first bytes (or all but the last),
// and cut short by the buffer's end; searched from before, at and after them.
TEST(SeparatorSearchTest, FindsWhatAByteByByteSearchFinds)
{
    std::mt19937 random(7);
    const auto decoyed = [&random](std::size_t size) {
        std::string data(size, '\0');
        for (char& byte : data) {
            byte = static_cast<char>(random());
        }
        // Prefixes of both separators scattered through the bytes.
        for (std::size_t at = 0; at + 2 <= size; at += 5 + random() % 11) {
            const UuidBytes& like = random() % 2 ? CLOUD : ENCRYPTED;
            const std::size_t length = std::min<std::size_t>(size - at, 2 + random() % 14);
            std::memcpy(&data[at], like.data(), length);
        }
        return data;
    };
    for (const std::size_t size :
         {0u, 15u, 16u, 17u, 31u, 32u, 33u, 48u, 49u, 64u, 65u, 97u, 300u}) {
        for (std::size_t at = 0; at <= size; ++at) {
            for (const UuidBytes* separator : {&CLOUD, &ENCRYPTED}) {
                std::string data = decoyed(size);
                // At at, whole or cut short by the end of the buffer.
                std::memcpy(&data[at], separator->data(), std::min<std::size_t>(16, size - at));
                for (const int from : {0, static_cast<int>(at), static_cast<int>(at) + 1}) {
                    SCOPED_TRACE("size " + std::to_string(size) + ", separator at " +
                                 std::to_string(at) + ", from " + std::to_string(from));
                    bool expected = false;
                    const int hit = reference(data, from, expected);
                    bool found = !expected;
                    // Exactly the buffer's bytes: a read past them is a fault.
                    const std::vector<char> exact(data.begin(), data.end());
                    ASSERT_EQ(findSeparator(exact.data(), static_cast<int>(size), from, CLOUD,
                                            ENCRYPTED, found),
                              hit);
                    if (hit >= 0) {
                        EXPECT_EQ(found, expected);
                    }
                }
            }
        }
    }
}
