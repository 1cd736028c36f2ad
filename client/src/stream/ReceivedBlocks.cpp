/*
 * Keeps the received stream as consecutive blocks, so that a range can be searched, shared or
 * copied without joining everything first. Blocks carry absolute 64-bit positions, while callers
 * pass int offsets counted from first_. Bytes enter at end_ and leave as whole blocks at the
 * front, which moves first_ and so shifts the offsets callers hold.
 */
#include "stream/ReceivedBlocks.h"

#include "stream/SeparatorSearch.h"

#include <algorithm>
#include <cstring>

namespace tavrix_pipeline {

namespace {

constexpr int SEPARATOR = static_cast<int>(sizeof(UuidBytes));

} // namespace

void ReceivedBlocks::append(const QByteArray& block)
{
    if (block.isEmpty()) {
        return;
    }
    if (block.size() >= SHARE_MIN_BYTES) {
        // A large block is shared rather than copied, and marked as not own so that later small
        // blocks are not appended to it.
        blocks_.push_back(Block{block, end_, false});
    } else if (!blocks_.empty() && blocks_.back().own && blocks_.back().bytes.isDetached()) {
        // Nobody else reads it: a decode task holding it would see it move.
        blocks_.back().bytes.append(block);
    } else {
        // A copy, not a share of the reader's block (which append would make).
        QByteArray own(block.constData(), block.size());
        blocks_.push_back(Block{std::move(own), end_, true});
    }
    // Advanced last, because a new block starts at the old end_. This keeps the blocks gapless,
    // which the position lookup relies on.
    end_ += block.size();
}

// With blocks starting at 0, 100 and 250, position 100 gives index 1. A position before the first
// block, or an empty list, would wrap below zero, so callers rule these out.
std::size_t ReceivedBlocks::indexOf(std::int64_t at) const
{
    // The last block starting at or before at.
    const auto after = std::upper_bound(blocks_.begin(), blocks_.end(), at,
                                        [](std::int64_t p, const Block& b) { return p < b.start; });
    return static_cast<std::size_t>(after - blocks_.begin()) - 1;
}

int ReceivedBlocks::findSeparator(int from, const UuidBytes& cloud, const UuidBytes& encrypted,
                                  bool& isEncrypted) const
{
    const std::int64_t at = first_ + std::max(0, from);
    // Also returns for an empty list, where first_ equals end_, before indexOf is reached.
    if (end_ - at < SEPARATOR) {
        return -1;
    }
    // Each step covers the starts after the last one's: a block's border
    // (a separator begun in the blocks before it), then the block's own bytes.
    for (std::size_t k = indexOf(at); k < blocks_.size(); ++k) {
        const Block& block = blocks_[k];
        const std::int64_t border = block.start;
        // With 16-byte separators and a border at 100, the window is 85 to 115: its 30 bytes hold
        // every separator starting at 85 to 99. The block containing at has low at or past its
        // border and skips this.
        const std::int64_t low = std::max(at, border - (SEPARATOR - 1));
        if (low < border) {
            const std::int64_t high = std::min(end_, border + (SEPARATOR - 1));
            char window[2 * SEPARATOR];
            const int n = static_cast<int>(high - low);
            if (n >= SEPARATOR) {
                const int lowFromFirst = static_cast<int>(low - first_);
                copyTo(lowFromFirst, n, window);
                bool kind = false;
                const int hit =
                    tavrix_pipeline::findSeparator(window, n, 0, cloud, encrypted, kind);
                // One that starts at the border or later is the block's own.
                if (hit >= 0 && low + hit < border) {
                    isEncrypted = kind;
                    return lowFromFirst + hit;
                }
            }
        }
        const int inside = static_cast<int>(std::max(at, border) - border);
        const int hit = tavrix_pipeline::findSeparator(block.bytes.constData(), block.bytes.size(),
                                                       inside, cloud, encrypted, isEncrypted);
        if (hit >= 0) {
            return static_cast<int>(border + hit - first_);
        }
    }
    return -1;
}

// Visits the pieces of a range in stream order. With two blocks of 100 and 50 bytes, offset 90 and
// length 30 give 10 bytes at 90 of the first, then 20 at 0 of the second. The range must end by
// end_, as the loop does not check for running out of blocks.
template <typename Visit>
void ReceivedBlocks::forEachPart(int from, int length, Visit&& visit) const
{
    std::int64_t at = first_ + from;
    const std::int64_t end = at + length;
    for (std::size_t k = length > 0 ? indexOf(at) : blocks_.size(); at < end; ++k) {
        const Block& block = blocks_[k];
        const auto offset = static_cast<int>(at - block.start);
        const auto n =
            static_cast<int>(std::min<std::int64_t>(end - at, block.bytes.size() - offset));
        visit(block, offset, n);
        at += n;
    }
}

ReceivedBlocks::Slices ReceivedBlocks::slices(int from, int length) const
{
    Slices pieces;
    forEachPart(from, length, [&](const Block& block, int offset, int n) {
        pieces.push_back(Slice{block.bytes, offset, n});
    });
    return pieces;
}

// Null tells the caller that the range crosses a block border or passes the end, so it has to be
// copied or sliced instead. The pointer goes into the block and does not outlast it.
const char* ReceivedBlocks::contiguous(int from, int length) const
{
    const std::int64_t at = first_ + from;
    if (at >= end_) {
        return length == 0 ? "" : nullptr;
    }
    const Block& block = blocks_[indexOf(at)];
    const int offset = static_cast<int>(at - block.start);
    return offset + length <= block.bytes.size() ? block.bytes.constData() + offset : nullptr;
}

QByteArray ReceivedBlocks::copy(int from, int length) const
{
    QByteArray bytes(length, Qt::Uninitialized);
    copyTo(from, length, bytes.data());
    return bytes;
}

void ReceivedBlocks::copyTo(int from, int length, char* out) const
{
    forEachPart(from, length, [&](const Block& block, int offset, int n) {
        std::memcpy(out, block.bytes.constData() + offset, static_cast<std::size_t>(n));
        out += n;
    });
}

// Frees whole blocks and returns how far offset zero moved, which callers subtract from their
// offsets. With three 100-byte blocks, upTo 150 drops one and returns 100, so offset 150 becomes
// 50.
int ReceivedBlocks::dropBefore(int upTo)
{
    const std::int64_t before = first_;
    const std::int64_t limit = first_ + upTo;
    while (!blocks_.empty() && blocks_.front().start + blocks_.front().bytes.size() <= limit) {
        blocks_.pop_front();
        first_ = blocks_.empty() ? end_ : blocks_.front().start;
    }
    return static_cast<int>(first_ - before);
}

void ReceivedBlocks::clear()
{
    blocks_.clear();
    // Positions continue from end_ instead of restarting at zero.
    first_ = end_;
}

} // namespace tavrix_pipeline
