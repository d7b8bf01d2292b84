// SPDX-License-Identifier: BSD-2-Clause
// QuickTime movies copied off a Mac disc, whose two forks travel in one file
// (MacBinary, AppleSingle) or whose resource fork, holding the movie header
// as a 'moov' resource, lies beside the data fork (an AppleDouble file
// `._NAME`, `.AppleDouble/NAME` or `__MACOSX/._NAME`, or a bare fork
// `NAME.rsrc` or `STEM.rsrc`).  The chunk offsets of such a header point
// into the data fork; the model's samples are offsets into the input.
#pragma once

#include "media/inputs.h"

namespace dovu::host {

// A file in MacBinary II or III, AppleSingle or AppleDouble form: the
// movie of its data fork, or of its data fork and the first 'moov' resource
// of its resource fork.
MovieReadResult ReadWrappedQuickTime(ByteSpan bytes);

// A data fork that holds media data but no movie header: the movie whose
// header is the first 'moov' resource of the resource fork beside it.
// Without one, the one line that says so and names what was looked for.
MovieReadResult ReadQuickTimeWithForkBeside(ByteSpan bytes, CompanionFiles *companions);

}  // namespace dovu::host
