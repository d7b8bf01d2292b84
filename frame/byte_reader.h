// SPDX-License-Identifier: BSD-2-Clause
// The decoders' byte reader is ByteReader in platform/byte_reader.h, below
// both the frame and the codec registry; this header only includes it, for
// the decoder sources that still name it here.
#pragma once

#include "platform/byte_reader.h"
