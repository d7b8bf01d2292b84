// --to FILE.mkv and FILE.mp4: the classes of libdovu_encoders.so
// (output/encoders.h), loaded on first use.  Where the library cannot be
// loaded, the output fails as soon as the movie is read, with the reason.
#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#include "output/encoders.h"
#include "platform/registry/module_search.h"

namespace dovu::host {

namespace {

struct LoadedEncoders {
    const EncoderTable *table = nullptr;
    std::string problem;  // why there is no table
};

// Loaded once, for every run of the program, and never unloaded: the
// outputs' code stays while any of them lives.
const LoadedEncoders &Encoders() {
    static LoadedEncoders loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string folder = registry::OwnModuleFolder();
        const std::string path = (std::filesystem::path(folder.empty() ? "." : folder) / kEncodersLibrary).string();
        void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char *reason = dlerror();
            loaded.problem = std::string("cannot load ") + path + ": " + (reason != nullptr ? reason : "unknown");
            return;
        }
        const auto entry = reinterpret_cast<const EncoderTable *(*)()>(dlsym(library, kEncodersEntry));
        const EncoderTable *table = entry != nullptr ? entry() : nullptr;
        if (table == nullptr || table->version != kEncodersVersion) {
            loaded.problem = path + " is not this build's";
            return;
        }
        loaded.table = table;
    });
    return loaded;
}

// Stands for an encoding output whose library is missing.
class UnavailableOutput final : public Output {
public:
    UnavailableOutput(std::string path, std::string problem) : path_(std::move(path)), problem_(std::move(problem)) {}

    std::vector<std::string> Paths(std::uint32_t, std::uint32_t) const override { return {path_}; }
    bool Accept(const Movie &) override { return Fail("cannot write " + path_ + ": " + problem_); }
    bool Frame(const std::vector<std::uint8_t> &, std::uint32_t, bool) override { return false; }
    bool Finish(std::uint32_t) override { return false; }

private:
    std::string path_;
    std::string problem_;
};

template <typename Make>
std::unique_ptr<Output> Encoder(std::string path, Make make) {
    const LoadedEncoders &encoders = Encoders();
    if (encoders.table == nullptr) return std::make_unique<UnavailableOutput>(std::move(path), encoders.problem);
    return std::unique_ptr<Output>(make(*encoders.table));
}

}  // namespace

std::unique_ptr<Output> MakeMatroskaOutput(std::string path, EncodedFileSettings settings) {
    return Encoder(path, [&](const EncoderTable &table) { return table.matroska(path, settings); });
}

std::unique_ptr<Output> MakeMp4Output(std::string path, EncodedFileSettings settings) {
    return Encoder(path, [&](const EncoderTable &table) { return table.mp4(path, settings); });
}

}  // namespace dovu::host
