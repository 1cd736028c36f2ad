#pragma once

#include "stream/UuidBytes.h"

namespace tavrix_pipeline {

// Where the next separator of a data stream begins: the first offset at or
// after from at which the 16 bytes of cloud or of encrypted start in
// [data, data + size), or -1 when none does. isEncrypted tells which (cloud
// where both start at the offset). One pass over the bytes for both.
int findSeparator(const char* data, int size, int from, const UuidBytes& cloud,
                  const UuidBytes& encrypted, bool& isEncrypted);

} // namespace tavrix_pipeline
