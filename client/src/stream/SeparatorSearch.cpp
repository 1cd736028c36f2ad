#include "stream/SeparatorSearch.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavrix_pipeline {

namespace {

constexpr int SIZE = static_cast<int>(sizeof(UuidBytes));

} // namespace

int findSeparator(const char* data, int size, int from, const UuidBytes& cloud,
                  const UuidBytes& encrypted, bool& isEncrypted)
{
    const int last = size - SIZE; // the last offset a separator may start at
    const auto startsAt = [&](int i) {
        if (std::memcmp(data + i, cloud.data(), SIZE) == 0) {
            isEncrypted = false;
            return true;
        }
        if (std::memcmp(data + i, encrypted.data(), SIZE) == 0) {
            isEncrypted = true;
            return true;
        }
        return false;
    };
    int i = from < 0 ? 0 : from;
#if defined(__SSE2__)
    // Offsets whose first two bytes are those of either separator, 32 at a
    // time; only they are compared in full (in random bytes about one offset
    // in 30,000). Memory's speed, where a search for each separator read
    // every byte twice at a third of it.
    const __m128i cloud0 = _mm_set1_epi8(cloud[0]);
    const __m128i cloud1 = _mm_set1_epi8(cloud[1]);
    const __m128i encrypted0 = _mm_set1_epi8(encrypted[0]);
    const __m128i encrypted1 = _mm_set1_epi8(encrypted[1]);
    const auto candidates = [&](const char* at) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
        const __m128i isCloud =
            _mm_and_si128(_mm_cmpeq_epi8(first, cloud0), _mm_cmpeq_epi8(second, cloud1));
        const __m128i isEncrypted =
            _mm_and_si128(_mm_cmpeq_epi8(first, encrypted0), _mm_cmpeq_epi8(second, encrypted1));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(isCloud, isEncrypted)));
    };
    // A round reads the bytes i to i + 32.
    for (; i + 2 * SIZE + 1 <= size; i += 2 * SIZE) {
        unsigned mask = candidates(data + i) | (candidates(data + i + SIZE) << SIZE);
        while (mask != 0) {
            const int at = i + __builtin_ctz(mask);
            if (at <= last && startsAt(at)) {
                return at;
            }
            mask &= mask - 1;
        }
    }
#endif
    for (; i <= last; ++i) {
        if ((data[i] == cloud[0] || data[i] == encrypted[0]) && startsAt(i)) {
            return i;
        }
    }
    return -1;
}

} // namespace tavrix_pipeline
