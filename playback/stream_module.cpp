// SPDX-License-Identifier: BSD-2-Clause
#include "playback/stream_module.h"

#include "platform/four_character_code.h"
#include "playback/colour_choice.h"

namespace dovu::host {

// For frames of colour this succeeds with choice_ empty and procedure_ null, so OpenDecoder has to
// branch on format.direct in the same way.
bool StreamModule::Load(const VideoStreamFormat &format, std::string &error) {
    if (format.direct != DirectPixels::None) return true;
    choice_ = FindCodecModule(format.handler, format.compression);
    if (!choice_) {
        error = "no module decodes " + format.codingText;
        if (format.handler != 0)
            error += " (handler " + FourCharacterCode::FromLittleEndian(format.handler).Quoted() + ")";
        error += ": " + ExplainNoCodecModule();
        return false;
    }
    std::string loadError;
    // choice_ stays set when the load fails, and missing_ is set on this path alone. That
    // separates a module that would not load from a code with no registration, where choice_ is
    // empty.
    if (!library_.Load(choice_->moduleName, choice_->procedureName, ModuleSearchPath(), loadError)) {
        missing_ = true;
        error = "stream " + format.codingText + ": " + loadError;
        return false;
    }
    procedure_ = reinterpret_cast<CodecProcedure>(library_.procedure());
    codecName_ = QueryCodecName(procedure_);
    return true;
}

std::unique_ptr<StreamDecoder> StreamModule::OpenDecoder(const VideoStreamFormat &format, bool systemColour,
                                                         std::string &error) const {
    // Past this line choice_ is dereferenced unchecked, so Load must have returned true for the
    // same format first.
    if (format.direct != DirectPixels::None) return StreamDecoder::OpenUnpacked(format, error);
    return StreamDecoder::Open(procedure_, choice_->moduleName, format, error,
                               ColourOpenFlags(codecName_, systemColour));
}

}  // namespace dovu::host
