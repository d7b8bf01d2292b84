#include "media/inputs.h"

#include <array>

#include "media/avi/avi_input.h"
#include "media/quicktime/quicktime_input.h"

namespace dovu::host {

namespace {

constexpr std::array<const InputFormat *, 2> kInputs = {&kAviInput, &kQuickTimeInput};

// "neither an AVI file nor a QuickTime movie, the two containers dovuplay
// reads", from the table.
std::string NoneOfThem() {
    const auto inputs = InputFormats();
    if (inputs.size() == 2) {
        return std::string("neither ") + inputs[0]->fileNoun + " nor " + inputs[1]->fileNoun +
               ", the two containers dovuplay reads";
    }
    std::string text = "not one of the containers dovuplay reads (";
    for (std::size_t i = 0; i < inputs.size(); ++i) text += (i == 0 ? "" : ", ") + std::string(inputs[i]->fileNoun);
    return text + ")";
}

}  // namespace

std::span<const InputFormat *const> InputFormats() { return kInputs; }

const InputFormat *DetectInput(ByteSpan bytes) {
    for (const InputFormat *input : InputFormats()) {
        if (input->probe(bytes)) return input;
    }
    return nullptr;
}

MovieReadResult ReadMovie(ByteSpan bytes) {
    if (bytes.size() == 0) return {std::nullopt, "the file is empty"};
    const InputFormat *input = DetectInput(bytes);
    if (input == nullptr) return {std::nullopt, NoneOfThem()};
    return input->read(bytes);
}

}  // namespace dovu::host
