#pragma once

#include "stream/UuidBytes.h"

#include <QByteArray>

#include <cstdint>
#include <deque>
#include <vector>

namespace tavrix_pipeline {

// The bytes of the data stream not yet cut, as the reader's blocks hold
// them: a frame is handed to its decode task as the slices of the blocks it
// lies in, so that no received byte is copied on the data thread. Blocks
// below SHARE_MIN_BYTES are copied together into buffers of our own instead,
// as a trickle of tiny reads would otherwise cost a block's bookkeeping per
// byte or two.
//
// Positions count from the first byte still held; dropBefore moves them.
class ReceivedBlocks
{
public:
    static constexpr int SHARE_MIN_BYTES = 4096;

    struct Slice
    {
        QByteArray block;
        int offset = 0;
        int length = 0;
    };
    using Slices = std::vector<Slice>;

    void append(const QByteArray& block);
    int size() const { return static_cast<int>(end_ - first_); }

    // The first position at or after from at which either separator starts,
    // also across the blocks' borders, or -1; isEncrypted tells which.
    int findSeparator(int from, const UuidBytes& cloud, const UuidBytes& encrypted,
                      bool& isEncrypted) const;

    // [from, from + length): the slices of the blocks that hold it, sharing
    // them; the bytes themselves when one block holds all of them (nullptr
    // otherwise); or a copy of them.
    Slices slices(int from, int length) const;
    const char* contiguous(int from, int length) const;
    QByteArray copy(int from, int length) const;

    // Lets go of the blocks that end at or before position upTo; returns by
    // how much the positions moved.
    int dropBefore(int upTo);
    void clear();

private:
    struct Block
    {
        QByteArray bytes;
        std::int64_t start = 0; // since the first byte ever appended
        bool own = false;       // made here, so that small blocks can be added to it
    };

    // visit(block, offset, n) for each block's part of [from, from + length),
    // in order: the one walk behind slices and copyTo.
    template <typename Visit>
    void forEachPart(int from, int length, Visit&& visit) const;
    // copy into out, which holds length bytes; no allocation, as the border
    // search calls it for every block.
    void copyTo(int from, int length, char* out) const;
    // The block holding the byte at absolute position at.
    std::size_t indexOf(std::int64_t at) const;

    std::deque<Block> blocks_;
    std::int64_t first_ = 0;
    std::int64_t end_ = 0;
};

} // namespace tavrix_pipeline
