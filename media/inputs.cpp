// SPDX-License-Identifier: BSD-2-Clause
#include "media/inputs.h"

#include <array>

#include "media/avi/avi_input.h"
#include "media/film/film_input.h"
#include "media/quicktime/quicktime_input.h"

namespace dovu::host {

namespace {

// Picks the reader for a file and runs it. DetectInput tries the probes in table order, and
// ReadMovie passes the file to the first entry that takes it, or answers with a message built from
// the same table. A new entry therefore extends both the detection and the message.
constexpr std::array<const InputFormat *, 3> kInputs = {&kAviInput, &kQuickTimeInput, &kFilmInput};

// "neither an AVI file, a QuickTime movie nor a Sega FILM file, the
// containers dovuplay reads", from the table.
std::string NoneOfThem() {
    const auto inputs = InputFormats();
    std::string text = "neither ";
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        text += i == 0 ? "" : i + 1 == inputs.size() ? " nor " : ", ";
        text += inputs[i]->fileNoun;
    }
    return text + ", the containers dovuplay reads";
}

}  // namespace

std::span<const InputFormat *const> InputFormats() { return kInputs; }

const InputFormat *DetectInput(ByteSpan bytes) {
    for (const InputFormat *input : InputFormats()) {
        if (input->probe(bytes)) return input;
    }
    return nullptr;
}

MovieReadResult ReadMovie(ByteSpan bytes, CompanionFiles *companions, MovieUse use) {
    // Must stay ahead of DetectInput, because the probes are promised a file that is not empty.
    if (bytes.size() == 0) return {std::nullopt, "the file is empty"};
    const InputFormat *input = DetectInput(bytes);
    if (input == nullptr) return {std::nullopt, NoneOfThem()};
    return input->read(bytes, companions, use);
}

}  // namespace dovu::host
