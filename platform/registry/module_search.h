// Finding a registration's module file, the way the player finds modules.
#pragma once

#include <string>
#include <vector>

namespace dovu::registry {

// The folders searched for a plain module file name, in order:
// DOVU_MODULE_PATH (colon-separated), the folder holding this library (the
// build tree's or the installed lib/dovu), the installed lib/dovu.
std::vector<std::string> ModuleSearchFolders();

// "DOVUCVID" -> "DOVUCVID.so", "/opt/m/X" -> "/opt/m/X.so"; a name that
// already ends in ".so" stands.
std::string ModuleFileName(const std::string &moduleFile);

// The readable regular file that `moduleFile` names, or "" when none.
// `moduleFile` must already have passed ModuleFileProblem.
std::string FindModuleFile(const std::string &moduleFile);

}  // namespace dovu::registry
