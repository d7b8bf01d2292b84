// SPDX-License-Identifier: BSD-2-Clause
// Inputs given as folders: each folder walked, its files recognised by
// their first bytes (the containers' own probes), the rest passed over.
// The companions that hold a file's resource fork (._NAME, in AppleDouble
// form, also under __MACOSX/; .AppleDouble/NAME; NAME.rsrc) belong to their
// data fork and are never inputs of their own.  A file whose first bytes
// cannot be read is an input, so that its failure is told.
#pragma once

#include <string>
#include <vector>

namespace dovu::apps {

struct InputFile {
    std::string path;    // as it is opened
    std::string folder;  // where it lies under the folder it was found in ("a/b"), "" for a file given itself
};

struct FolderWalk {
    std::vector<InputFile> files;      // in the order of their paths
    std::vector<std::string> notes;    // for -v: what was passed over, and why
    std::vector<std::string> folders;  // the folders walked
    std::string error;                 // a folder that could not be read, when one could not
};

// Every file of `inputs` as it stands, and every movie in the folders among
// them, in the order given.
FolderWalk WalkInputs(const std::vector<std::string> &inputs);

// True when `path` names a folder.
bool IsFolder(const std::string &path);

// Where one input's output goes: `base`/`folder`/`name` + `extension`,
// where `name` is the input's stem, made unique among `taken` (NAME-2, ...).
std::string MirroredPath(const std::string &base, const InputFile &input, const std::string &extension,
                         std::vector<std::string> &taken);

}  // namespace dovu::apps
