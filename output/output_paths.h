// SPDX-License-Identifier: BSD-2-Clause
// Checks on the names given for outputs, and making the folders they go in,
// with messages that say what is wrong in the user's terms.
#pragma once

#include <string>
#include <vector>

namespace dovu::host {

// -o names a folder: a name that reads as a file or a numbering pattern
// (out.png, out/%04d.png) is refused unless a folder of that name exists.
// Gives an empty string, or the reason.
std::string CheckFrameFolderName(const std::string &folder);

// --avi and --wav name a file of their kind: a name that ends in another
// kind's extension (.wav for --avi, .mp4, .png, ...) is refused, so that the
// file is not taken for what it is not.  `option` is "--avi", `extension`
// ".avi".  Gives an empty string, or the reason.
std::string CheckKindOfName(const std::string &option, const std::string &path, const std::string &extension);

// --sheet names a PNG file, not a folder.  Gives an empty string, or the reason.
std::string CheckSheetName(const std::string &path);

// Makes `folder` and the folders above it, as -o and --sheet both need.
// Gives an empty string, or one line naming what stood in the way
// ("out/x is a file").
std::string MakeFolders(const std::string &folder);

// Of `paths`, those that may name something already: all but the ones in a
// folder that does not exist or holds nothing, which need no look each.  A
// fresh export of thousands of frames would otherwise look every name up
// twice before the first frame (is it the input, is it there) for nothing.
std::vector<std::string> PathsThatMayExist(const std::vector<std::string> &paths);

}  // namespace dovu::host
