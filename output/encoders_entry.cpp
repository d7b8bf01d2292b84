// libdovu_encoders.so's one export: the table of its outputs.
#include "output/encoders.h"

namespace dovu::host {

std::unique_ptr<Output> MakeMatroskaEncoder(std::string path, EncodedFileSettings settings);
std::unique_ptr<Output> MakeMp4Encoder(std::string path, EncodedFileSettings settings);

}  // namespace dovu::host

extern "C" __attribute__((visibility("default"))) const dovu::host::EncoderTable *dovuEncoders() {
    using namespace dovu::host;
    // Static, so the returned pointer stays valid after the call. The lambdas capture nothing,
    // which lets them convert to the table's plain function pointers.
    static const EncoderTable table{
        kEncodersVersion,
        [](const std::string &path, const EncodedFileSettings &settings) {
            // Ownership leaves as a raw pointer, and the caller must take it up again, as Encoder
            // does with a unique_ptr.
            return MakeMatroskaEncoder(path, settings).release();
        },
        [](const std::string &path, const EncodedFileSettings &settings) {
            return MakeMp4Encoder(path, settings).release();
        },
    };
    return &table;
}
