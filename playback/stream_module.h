// SPDX-License-Identifier: BSD-2-Clause
// The codec module that decodes a video track, as the play run and the
// window run both find it: the codec registry's choice for the stream's
// codes, loaded from the module search path, and its decoder opened in the
// colours asked for.  Frames of colour (format.direct) need no module: the
// decoder brings them into the picture itself.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "dovu/codec.h"
#include "media/movie.h"
#include "playback/module_loader.h"
#include "playback/module_table.h"
#include "playback/stream_decoder.h"

namespace dovu::host {

class StreamModule {
public:
    // Chooses and loads the module for `format` (none for frames of
    // colour).  On failure gives false and the one line that says why: no
    // registration for the stream's code, or the module file missing
    // (missing() then says so).
    bool Load(const VideoStreamFormat &format, std::string &error);

    // A decoder instance for the stream; Cinepak in the colours its encoder
    // meant unless `systemColour` asks for the platform's conversion.
    std::unique_ptr<StreamDecoder> OpenDecoder(const VideoStreamFormat &format, bool systemColour,
                                               std::string &error) const;

    // The registry's choice, also when its file could not be loaded.
    const std::optional<CodecModuleChoice> &choice() const { return choice_; }
    // The module as messages name it; "" for frames of colour.
    std::string moduleName() const { return choice_ ? choice_->moduleName : ""; }
    bool missing() const { return missing_; }
    CodecProcedure procedure() const { return procedure_; }
    const std::string &codecName() const { return codecName_; }
    const std::string &path() const { return library_.path(); }

private:
    std::optional<CodecModuleChoice> choice_;
    LoadedLibrary library_;
    CodecProcedure procedure_ = nullptr;
    std::string codecName_;
    bool missing_ = false;
};

}  // namespace dovu::host
