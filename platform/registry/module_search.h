// SPDX-License-Identifier: BSD-2-Clause
// Where a program finds its modules and its bundled samples.  The player
// and the registry tools share this one search.
#pragma once

#include <string>
#include <vector>

namespace dovu::registry {

// The folder of the program's own modules: the folder that holds
// libdovu_registry.so, which every program of ours loads through its
// RUNPATH ($ORIGIN/../lib/dovu once installed, the build tree's lib/dovu in
// the build tree), and beside which the modules are installed.  "" when it
// cannot be told.
std::string OwnModuleFolder();

// True for a program run from the build tree (its registry library is the
// build tree's), which takes its samples from the source tree.
bool RunsFromBuildTree();

// The folders searched for a plain module file name, in order, each once:
// those of DOVU_MODULE_PATH (colon-separated), then OwnModuleFolder().
std::vector<std::string> ModuleSearchFolders();

// The bundled samples: the source tree's samples/ for a program run from the
// build tree, else share/dovu/samples of the installation (../share/dovu/samples
// beside the program's bin/).
std::string SamplesFolder();

// "DOVUCVID" -> "DOVUCVID.so", "/opt/m/X" -> "/opt/m/X.so"; a name that
// already ends in ".so" stands.
std::string ModuleFileName(const std::string &moduleFile);

// The readable regular file that `moduleFile` names (ModuleFileName), or ""
// when none: an absolute path as it stands, a plain file name in the first
// of `folders` that holds it.  `moduleFile` must already have passed
// ModuleFileProblem.  The one lookup of a module file, for the registry and
// the player's loader alike.
std::string FindModuleFile(const std::string &moduleFile, const std::vector<std::string> &folders);
// The same in ModuleSearchFolders().
std::string FindModuleFile(const std::string &moduleFile);

}  // namespace dovu::registry
