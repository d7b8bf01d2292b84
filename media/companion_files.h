// SPDX-License-Identifier: BSD-2-Clause
// The files beside an input on disk, for the readers that look for them
// (CompanionFiles in inputs.h): each one found is mapped for as long as
// this object lives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/file_bytes.h"
#include "media/inputs.h"

namespace dovu::host {

class SiblingFiles final : public CompanionFiles {
public:
    // `inputPath` as the user gave it.
    explicit SiblingFiles(std::string inputPath);

    std::string name() const override;
    std::vector<std::string> folderNames() const override;
    std::optional<ByteSpan> Open(const std::string &relative) override;

private:
    std::string inputPath_;
    std::vector<std::unique_ptr<MappedFile>> opened_;
};

}  // namespace dovu::host
