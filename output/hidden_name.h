// SPDX-License-Identifier: BSD-2-Clause
// The names a file has on its way to its place: the folder it is written
// in, and a hidden name beside its place (.NAME.XXXXXX, six letters or
// digits drawn at random, so that writers in other threads and processes
// seldom draw the same; one that finds its name taken draws again).
#pragma once

#include <string>

namespace dovu::host {

// The folder `path` is in: "." for a bare name.
std::string FolderOf(const std::string &path);

// A fresh hidden name beside `path`, in the same folder.
std::string HiddenNameBeside(const std::string &path);

}  // namespace dovu::host
