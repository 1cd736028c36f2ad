#include "stream/SeparatorSearch.h"
#include "stream/ReceivedBlocks.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using tavrix_pipeline::findSeparator;
using tavrix_pipeline::ReceivedBlocks;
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

// The stream as received: blocks kept as they are (4 KiB and more) with small
// ones copied between them, and separators placed across one, two and three
// of their borders. Every separator is found where a search of the whole
// stream finds it, also after the blocks before a position were let go of,
// and the slices of a stretch hold its bytes.
TEST(ReceivedBlocksTest, FindsAndSlicesAcrossTheBordersOfBlocks)
{
    const std::vector<std::vector<int>> layouts = {
        {20000},
        {4096, 4096, 4096, 4096, 4096},
        {4096, 1, 2, 3, 4, 5, 4100, 15, 4097, 16, 17, 8000},
        {5000, 7, 5000, 9, 5000, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 6000},
    };
    std::mt19937 random(3);
    for (const auto& layout : layouts) {
        std::vector<int> borders;
        std::string data;
        for (const int size : layout) {
            for (int i = 0; i < size; ++i) {
                data += static_cast<char>(random());
            }
            borders.push_back(static_cast<int>(data.size()));
        }
        // Separators ending 1, 8 and 15 bytes after some borders, and one
        // inside a block.
        std::vector<int> planted{100, 12000};
        for (std::size_t i = 0; i + 1 < borders.size(); i += 2) {
            planted.push_back(borders[i] - 15 + static_cast<int>(i % 3) * 7);
        }
        for (std::size_t i = 0; i < planted.size(); ++i) {
            const UuidBytes& separator = i % 2 ? ENCRYPTED : CLOUD;
            std::memcpy(&data[static_cast<std::size_t>(planted[i])], separator.data(), 16);
        }
        for (const int dropAt : {0, 5000}) {
            SCOPED_TRACE("blocks of " + std::to_string(layout.size()) + ", dropped before " +
                         std::to_string(dropAt));
            ReceivedBlocks blocks;
            int at = 0;
            for (const int size : layout) {
                blocks.append(QByteArray(data.data() + at, size));
                at += size;
            }
            const int moved = blocks.dropBefore(dropAt);
            ASSERT_LE(moved, dropAt);
            ASSERT_EQ(blocks.size(), static_cast<int>(data.size()) - moved);
            const std::string kept = data.substr(static_cast<std::size_t>(moved));
            int hits = 0;
            for (int from = dropAt - moved;;) {
                bool expected = false;
                const int hit = reference(kept, from, expected);
                bool found = !expected;
                ASSERT_EQ(blocks.findSeparator(from, CLOUD, ENCRYPTED, found), hit);
                if (hit < 0) {
                    break;
                }
                EXPECT_EQ(found, expected);
                ++hits;
                from = hit + 1;
            }
            EXPECT_GE(hits, 1);
            for (const auto& stretch :
                 {std::pair<int, int>{0, blocks.size()}, {4090, 30}, {4095, 1}}) {
                const std::string expected = kept.substr(static_cast<std::size_t>(stretch.first),
                                                         static_cast<std::size_t>(stretch.second));
                const QByteArray copied = blocks.copy(stretch.first, stretch.second);
                EXPECT_EQ(std::string(copied.constData(), static_cast<std::size_t>(copied.size())),
                          expected);
            }
        }
    }
}
