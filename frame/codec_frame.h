// SPDX-License-Identifier: BSD-2-Clause
// The codec procedure shared by every codec module: message dispatch, the
// instance slots and their handles, open, close, the name queries, the
// compress answer, what every decompress does around the module's decoder
// (the skip flag, the checks on the call, clearing the record's source), and
// start-up/shut-down.
// A module instantiates it with its traits (see module_traits.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "dovu/codec.h"
#include "frame/codec_instance.h"
#include "frame/instance_table.h"
#include "frame/module_entries.h"
#include "frame/module_traits.h"
#include "platform/loader_hooks.h"
#include "platform/mutex_semaphore.h"

namespace dovu {

template <class Traits>
class CodecFrame {
public:
    using Instance = typename Traits::Instance;

    static std::int32_t Procedure(std::uint32_t *handle, std::uint32_t message, std::uintptr_t param1,
                                  std::uintptr_t param2) {
        switch (message - CODEC_CLOSE) {  // unsigned: messages below the range wrap high
            case 0: return Close(handle);
            case 1: return Open(handle, reinterpret_cast<const CodecOpenRecord *>(param1));
            case 2: return QueryName(reinterpret_cast<char *>(param1), reinterpret_cast<std::uint32_t *>(param2));
            case 3: return QueryNameLength(reinterpret_cast<std::uint32_t *>(param1));
            case 4: return Compress(handle, reinterpret_cast<CompressRecord *>(param1));
            case 5: return Decompress(handle, reinterpret_cast<DecompressRecord *>(param1));
            default: return CODEC_NOT_HANDLED;
        }
    }

    // Start-up (flag 0) and shut-down (any other flag).  Result 1 lets the
    // load go on; a start-up that fails leaves the module refusing opens.
    static std::uint32_t ModuleInitTerm(std::uint32_t /*moduleHandle*/, std::uint32_t flag) {
        auto &table = ModuleState<Traits>::table;
        if (flag == 0) {
            ++table.attachCount;
            if (table.attachCount == 1) {
                if (!platform::MutexCreate(table.moduleMutex)) {
                    table.startedUp.store(false, std::memory_order_release);
                    return 0;
                }
                table.startedUp.store(true, std::memory_order_release);
            }
            return 1;
        }
        --table.attachCount;
        if (table.attachCount == 0) {
            if (table.startedUp.load(std::memory_order_acquire)) platform::MutexClose(table.moduleMutex);
            table.startedUp.store(false, std::memory_order_release);
        }
        return 1;
    }

    static constexpr std::uint32_t kNameBytes = Traits::kDescriptor.NameBytes();  // terminating zero included

private:
    static constexpr const auto &kDescriptor = Traits::kDescriptor;

    static InstanceTable<Instance> &Table() { return ModuleState<Traits>::table; }

    // The slot that an open handle names, or nullptr.
    static Instance *Lookup(const std::uint32_t *handle) {
        if (handle == nullptr) return nullptr;
        std::uint32_t value = *handle;
        if (value == 0 || value > CODEC_INSTANCE_SLOTS) return nullptr;
        Instance &slot = Table().slots[value - 1];
        return slot.inUse == 0 ? nullptr : &slot;
    }

    static bool SameSize(const VideoFormatHeader &a, const VideoFormatHeader &b) {
        return a.width == b.width && a.height == b.height;
    }

    // Open's work on a free slot: zero it, then the set-ups the flags ask
    // for.  Decompression takes the source's size and bit count, keeps the
    // palette of a bit count that has one, and runs the module's SetUp;
    // compression passes the common tests on both headers, or is refused.
    // A compression set-up that fails gives back what decompression obtained.
    static bool SetUpSlot(Instance &slot, const CodecOpenRecord &record) {
        slot = Instance{};
        bool builtDecompression = false;
        if (record.flags & CODEC_OPEN_DECOMPRESS) {
            const VideoFormatHeader *source = record.sourceHeader;
            if (source == nullptr) return false;
            slot.width = source->width;
            slot.height = source->height;
            slot.bitCount = source->bitCount;
            if (!kDescriptor.AcceptsBitCount(slot.bitCount)) return false;
            if constexpr (requires { slot.palette; }) {
                if (kDescriptor.TakesPalette(slot.bitCount)) {
                    if (source->palette == nullptr) return false;
                    slot.palette = source->palette;
                }
            }
            if (!Traits::SetUp(slot, record.flags)) return false;
            builtDecompression = true;
        }
        if (record.flags & CODEC_OPEN_COMPRESS) {
            bool passes = false;
            if constexpr (kDescriptor.compressionSetUp == CompressionSetUp::CommonTests) {
                const VideoFormatHeader *source = record.sourceHeader;
                const VideoFormatHeader *destination = record.destinationHeader;
                passes = source != nullptr && destination != nullptr && SameSize(*source, *destination) &&
                         (source->colorEncoding == 1 || source->colorEncoding == 4) && destination->colorEncoding == 8;
                if (passes) {
                    slot.width = source->width;
                    slot.height = source->height;
                    slot.colorEncoding = source->colorEncoding;
                }
            }
            if (!passes) {
                if (builtDecompression) Traits::Release(slot);
                return false;
            }
        }
        return true;
    }

    static std::int32_t Open(std::uint32_t *handle, const CodecOpenRecord *record) {
        if (handle == nullptr || *handle != 0) return CODEC_REFUSED;
        auto &table = Table();
        if (!table.startedUp.load(std::memory_order_acquire)) return CODEC_REFUSED;
        // The search and claim are guarded so that concurrent opens never
        // take one slot twice; the lock is held across the set-up.
        platform::MutexHold hold(table.moduleMutex);
        Instance *slot = nullptr;
        std::uint32_t number = 0;
        for (; number < CODEC_INSTANCE_SLOTS; ++number) {
            if (table.slots[number].inUse == 0) {
                slot = &table.slots[number];
                break;
            }
        }
        if (slot == nullptr) return ERR_NO_INSTANCE;
        if (record == nullptr || !SetUpSlot(*slot, *record)) {
            slot->inUse = 0;
            return CODEC_REFUSED;
        }
        slot->inUse = 1;
        *handle = number + 1;
        return CODEC_DONE;
    }

    static std::int32_t Close(std::uint32_t *handle) {
        auto &table = Table();
        if (!table.startedUp.load(std::memory_order_acquire)) return ERR_BAD_HANDLE;  // no open can have succeeded
        platform::MutexHold hold(table.moduleMutex);
        Instance *slot = Lookup(handle);
        if (slot == nullptr) return ERR_BAD_HANDLE;
        Traits::Release(*slot);
        slot->inUse = 0;
        *handle = 0;
        return CODEC_DONE;
    }

    static std::int32_t QueryName(char *buffer, std::uint32_t *count) {
        if (buffer == nullptr || count == nullptr) return ERR_BAD_HANDLE;
        std::memcpy(buffer, kDescriptor.name, kNameBytes);
        *count = kNameBytes;
        return CODEC_DONE;
    }

    static std::int32_t QueryNameLength(std::uint32_t *count) {
        if (count == nullptr) return ERR_BAD_HANDLE;
        *count = kNameBytes;
        return CODEC_DONE;
    }

    static std::int32_t Compress(std::uint32_t *handle, CompressRecord *record) {
        if constexpr (kDescriptor.compressAnswer == CompressAnswer::NotOffered) {
            return CODEC_REFUSED;
        } else {
            const Instance *slot = Lookup(handle);
            if (slot == nullptr || record == nullptr) return ERR_BAD_HANDLE;
            std::uint32_t pixels = slot->height * slot->width;  // wraps at 2^32
            record->destinationLength = pixels;
            return pixels != 0 ? CODEC_DONE : CODEC_REFUSED;
        }
    }

    // Whether the call gives the decoder all it needs: an instance that can
    // decode, both buffers, and a destination that holds the whole picture.
    static bool CallCanDecode(const Instance &slot, const DecompressRecord &record) {
        std::uint64_t pictureBytes = std::uint64_t{slot.width} * slot.height * 3;
        return Traits::ReadyToDecode(slot) && record.source != nullptr && record.destination != nullptr &&
               record.destinationLength >= pictureBytes;
    }

    static std::int32_t Decompress(std::uint32_t *handle, DecompressRecord *record) {
        Instance *slot = Lookup(handle);
        if (slot == nullptr || record == nullptr || record->auxInfo == nullptr) return ERR_BAD_HANDLE;
        if (record->flags & CODEC_DECOMPRESS_SKIP) {
            record->flags &= ~CODEC_DECOMPRESS_SKIP;
        } else if (CallCanDecode(*slot, *record)) {
            kDescriptor.decode(*slot, *record);
        }
        record->source = nullptr;
        record->sourceLength = 0;
        return CODEC_DONE;
    }
};

}  // namespace dovu

// Defines a module's exported procedure and its loader hooks.
#define DOVU_DEFINE_CODEC_MODULE(Traits, entryName)                                                      \
    extern "C" DOVU_MODULE_EXPORT std::int32_t entryName(std::uint32_t *handle, std::uint32_t message,   \
                                                         std::uintptr_t param1, std::uintptr_t param2) { \
        return ::dovu::CodecFrame<Traits>::Procedure(handle, message, param1, param2);                   \
    }                                                                                                    \
    DOVU_LOADER_HOOKS(::dovu::CodecFrame<Traits>::ModuleInitTerm)
