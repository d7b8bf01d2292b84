// SPDX-License-Identifier: BSD-2-Clause
// mmioCodecRegistry and its companions: the registry requests behind the
// 404-byte record, answered from the registry file.
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dovu/codecreg.h"
#include "platform/byte_reader.h"
#include "platform/byte_writer.h"
#include "platform/four_character_code.h"
#include "platform/registry/module_search.h"
#include "platform/registry/registration.h"
#include "platform/registry/registry_file.h"

namespace dovu::registry {
namespace {

// Answers registry requests made through a caller's 404-byte record, and a few plain C queries
// beside them. mmioCodecRegistry checks the record's length, finds the registry file's path and
// passes both to the handler that the flags choose. Find and List only load the registrations,
// while Add, Remove and Reset give ChangeRegistry a lambda that edits the list. A failure carries
// an answer and a message; Refuse returns the one and keeps the other in this buffer, which each
// thread has for itself. The exported functions that do work turn exceptions into answers, since a
// C caller cannot catch them.
thread_local char lastError[1024];

void SetLastError(const std::string &message) {
    // One byte is held back for the zero: a message of 2000 bytes is cut to 1023, and the zero
    // goes to index 1023.
    const std::size_t n = message.size() < sizeof lastError - 1 ? message.size() : sizeof lastError - 1;
    std::memcpy(lastError, message.data(), n);
    lastError[n] = '\0';
}

// A request's failure: its answer, with the message that
// dovuRegistryLastError gives until the next request of this thread.
std::uint32_t Refuse(std::uint32_t answer, const std::string &message) {
    SetLastError(message);
    return answer;
}

std::uint32_t Refuse(const RegistryFailure &failure) { return Refuse(failure.answer, failure.message); }

// The record is read and written byte by byte, little-endian, wherever the
// caller placed it: its address need not suit the record's alignment.
constexpr std::size_t kLengthOffset = offsetof(CodecRegistryRecord, length);
constexpr std::size_t kIndexOffset = offsetof(CodecRegistryRecord, index);
constexpr std::size_t kCapabilitiesOffset = offsetof(CodecRegistryRecord, capabilities);
constexpr std::size_t kModuleFileOffset = offsetof(CodecRegistryRecord, moduleFile);
constexpr std::size_t kProcedureOffset = offsetof(CodecRegistryRecord, procedureName);
constexpr std::size_t kCodeOffset = offsetof(CodecRegistryRecord, code);

// The reader's end is the record's size, whatever the caller really allocated, so the record must
// hold every field that is read through it.
ByteReader RecordReaderAt(const std::uint8_t *record, std::size_t offset) {
    ByteReader reader(record, CODEC_REGISTRY_RECORD_SIZE);
    reader.seek(offset);
    return reader;
}

std::uint32_t ReadU32(const std::uint8_t *record, std::size_t offset) { return RecordReaderAt(record, offset).le32(); }

void WriteU32(std::uint8_t *record, std::size_t offset, std::uint32_t value) { StoreLe32(record + offset, value); }

// A zero-terminated string within its field; false when it has no zero.
bool ReadField(const std::uint8_t *record, std::size_t offset, std::size_t size, std::string &out) {
    // The offset and size must describe a field that lies whole inside the record, because bytes()
    // gives nullptr otherwise and the search below does not test for it.
    const std::uint8_t *field = RecordReaderAt(record, offset).bytes(static_cast<std::uint32_t>(size));
    // Only the field itself is searched, so text that fills it to the last byte is refused instead
    // of running on into the next field. `out` is left as it was in that case.
    const void *zero = std::memchr(field, 0, size);
    if (zero == nullptr) return false;
    out.assign(reinterpret_cast<const char *>(field), static_cast<const std::uint8_t *>(zero) - field);
    return true;
}

void WriteField(std::uint8_t *record, std::size_t offset, std::size_t size, const std::string &value) {
    // Clearing the whole field first supplies the terminating zero and removes the tail of any
    // longer string that stood there.
    std::memset(record + offset, 0, size);
    // A value as long as the field or longer loses its end to keep the zero: with a size of 16, 15
    // characters are copied whole, and 16 or more are cut to 15.
    std::memcpy(record + offset, value.data(), value.size() < size ? value.size() : size - 1);
}

// Leaves the record's length and index alone. The code is written only on request: Remove and Find
// keep the code the caller asked with, while List and the snapshot must tell the caller which code
// they found.
void WriteRegistration(std::uint8_t *record, const Registration &registration, bool withCode) {
    WriteU32(record, kCapabilitiesOffset, registration.capabilities);
    WriteField(record, kModuleFileOffset, CODEC_REGISTRY_MODULE_FILE_MAX, registration.moduleFile);
    WriteField(record, kProcedureOffset, CODEC_REGISTRY_PROCEDURE_MAX, registration.procedureName);
    if (withCode) WriteU32(record, kCodeOffset, registration.code);
}

// The first character is in the number's highest byte, so 0x43564944 is shown as 'CVID', although
// the record, being little-endian, holds its bytes as 44 49 56 43.
std::string CodeText(std::uint32_t code) { return FourCharacterCode::FromBigEndian(code).Quoted(); }

std::uint32_t Add(std::uint8_t *record, const std::string &path) {
    Registration registration;
    registration.code = ReadU32(record, kCodeOffset);
    registration.capabilities = ReadU32(record, kCapabilitiesOffset);
    if (!ReadField(record, kModuleFileOffset, CODEC_REGISTRY_MODULE_FILE_MAX, registration.moduleFile)) {
        return Refuse(CODEC_REGISTRY_BAD_RECORD, "module file is not zero-terminated within its field");
    }
    if (!ReadField(record, kProcedureOffset, CODEC_REGISTRY_PROCEDURE_MAX, registration.procedureName)) {
        return Refuse(CODEC_REGISTRY_BAD_RECORD, "procedure name is not zero-terminated within its field");
    }
    if (const char *problem = RegistrationProblem(registration)) return Refuse(CODEC_REGISTRY_BAD_RECORD, problem);

    RegistryFailure failure;
    const std::uint32_t answer = ChangeRegistry(
        path, false,
        [&](std::vector<Registration> &registrations, bool &changed) -> std::uint32_t {
            // This test comes before the limit, so adding a registration that is already there
            // succeeds even when the registry is full, and `changed` is not set.
            for (const Registration &existing : registrations) {
                if (SameRegistration(existing, registration)) return CODEC_REGISTRY_OK;
            }
            if (registrations.size() >= CODEC_REGISTRY_MAX_REGISTRATIONS) {
                // The lambda must fill `failure` as well as return the answer: the return value
                // only tells the code below that the change failed, and Refuse then reports what
                // `failure` holds.
                failure = {CODEC_REGISTRY_FULL, path + ": too many registrations"};
                return failure.answer;
            }
            // New registrations go to the end, and Find and Remove take the first match, so an
            // earlier registration whose code matches keeps precedence over this one.
            registrations.push_back(registration);
            changed = true;
            return CODEC_REGISTRY_OK;
        },
        failure);
    return answer == CODEC_REGISTRY_OK ? answer : Refuse(failure);
}

std::uint32_t Remove(std::uint8_t *record, const std::string &path) {
    const std::uint32_t code = ReadU32(record, kCodeOffset);
    if (!IsValidCode(code)) return Refuse(CODEC_REGISTRY_BAD_RECORD, "code must be four non-zero bytes");
    RegistryFailure failure;
    Registration removed;
    const std::uint32_t answer = ChangeRegistry(
        path, false,
        [&](std::vector<Registration> &registrations, bool &changed) -> std::uint32_t {
            for (auto it = registrations.begin(); it != registrations.end(); ++it) {
                // Only the first match goes. If a later registration also matches the code, it
                // stays and is what the next Find or Remove meets.
                if (CodesMatch(it->code, code)) {
                    // The copy must be made before the erase, which destroys the element and
                    // invalidates the iterator; returning at once keeps the loop from advancing
                    // it.
                    removed = *it;
                    registrations.erase(it);
                    changed = true;
                    return CODEC_REGISTRY_OK;
                }
            }
            failure = {CODEC_REGISTRY_NOT_FOUND, "no registration of " + CodeText(code)};
            return failure.answer;
        },
        failure);
    if (answer != CODEC_REGISTRY_OK) return Refuse(failure);
    // The record is filled in only after ChangeRegistry has succeeded, so a failed removal leaves
    // the caller's record untouched.
    WriteRegistration(record, removed, false);
    return CODEC_REGISTRY_OK;
}

std::uint32_t Find(std::uint8_t *record, const std::string &path) {
    const std::uint32_t code = ReadU32(record, kCodeOffset);
    if (!IsValidCode(code)) return Refuse(CODEC_REGISTRY_BAD_RECORD, "code must be four non-zero bytes");
    std::vector<Registration> registrations;
    RegistryFailure failure;
    if (!LoadRegistry(path, registrations, failure)) return Refuse(failure);
    for (const Registration &registration : registrations) {
        if (CodesMatch(registration.code, code)) {
            WriteRegistration(record, registration, false);
            return CODEC_REGISTRY_OK;
        }
    }
    return Refuse(CODEC_REGISTRY_NOT_FOUND, "no registration of " + CodeText(code));
}

// The index counts from 0 in the list's order, so a caller can walk the registry by raising it
// until the answer is CODEC_REGISTRY_NOT_FOUND. Each call loads the list anew, so a change between
// two calls can shift the positions.
std::uint32_t List(std::uint8_t *record, const std::string &path) {
    const std::uint32_t index = ReadU32(record, kIndexOffset);
    std::vector<Registration> registrations;
    RegistryFailure failure;
    if (!LoadRegistry(path, registrations, failure)) return Refuse(failure);
    if (index >= registrations.size()) return Refuse(CODEC_REGISTRY_NOT_FOUND, "no registration at that index");
    WriteRegistration(record, registrations[index], true);
    return CODEC_REGISTRY_OK;
}

std::uint32_t Reset(const std::string &path) {
    RegistryFailure failure;
    const std::uint32_t answer = ChangeRegistry(
        path, true,
        [](std::vector<Registration> &registrations, bool &changed) -> std::uint32_t {
            // The whole list is replaced, so registrations added earlier are dropped and removed
            // defaults come back.
            registrations = DefaultRegistrations();
            changed = true;
            return CODEC_REGISTRY_OK;
        },
        failure);
    return answer == CODEC_REGISTRY_OK ? answer : Refuse(failure);
}

std::uint32_t Request(void *recordAddress, std::uint32_t flags) {
    if (recordAddress == nullptr) return Refuse(CODEC_REGISTRY_BAD_RECORD, "no record");
    auto *record = static_cast<std::uint8_t *>(recordAddress);
    // The length is the first field read, and nothing is written to a record that fails this test.
    if (ReadU32(record, kLengthOffset) != CODEC_REGISTRY_RECORD_SIZE) {
        return Refuse(CODEC_REGISTRY_BAD_RECORD, "record length is not 404");
    }
    std::string path;
    RegistryFailure failure;
    if (!RegistryFilePath(path, failure)) return Refuse(failure);
    // The flags are compared as one whole value: remove or find without the match flag, or any
    // known request with an extra bit, ends in the default case.
    switch (flags) {
        case CODEC_REGISTRY_ADD: return Add(record, path);
        case CODEC_REGISTRY_REMOVE | CODEC_REGISTRY_MATCH_CODE: return Remove(record, path);
        case CODEC_REGISTRY_FIND | CODEC_REGISTRY_MATCH_CODE: return Find(record, path);
        case CODEC_REGISTRY_LIST: return List(record, path);
        case CODEC_REGISTRY_RESET: return Reset(path);
        default: return Refuse(CODEC_REGISTRY_BAD_FLAGS, "unknown registry flags " + std::to_string(flags));
    }
}

}  // namespace
}  // namespace dovu::registry

using namespace dovu::registry;

extern "C" std::uint32_t mmioCodecRegistry(void *record, std::uint32_t flags) {
    try {
        // The message is emptied first, so that after a success the thread does not still see the
        // text of an earlier failure.
        SetLastError("");
        return Request(record, flags);
    } catch (const std::bad_alloc &) {
        SetLastError("out of memory");
        return CODEC_REGISTRY_NO_MEMORY;
    } catch (...) {
        SetLastError("unexpected failure");
        return CODEC_REGISTRY_IO_ERROR;
    }
}

// The pointer leads to the calling thread's own buffer: the caller must not free it, and should
// copy the text before its next request overwrites it. Before any failure it is an empty string.
extern "C" const char *dovuRegistryLastError(void) { return lastError; }

extern "C" std::uint32_t dovuRegistryPath(char *buffer, std::size_t size) {
    try {
        std::string path;
        RegistryFailure failure;
        if (!RegistryFilePath(path, failure)) return Refuse(failure);
        // The terminating zero needs room too: a path of 20 characters fits a buffer of 21 bytes
        // but not one of 20.
        if (buffer == nullptr || path.size() >= size) return Refuse(CODEC_REGISTRY_IO_ERROR, "path does not fit");
        std::memcpy(buffer, path.c_str(), path.size() + 1);
        return CODEC_REGISTRY_OK;
    } catch (...) {
        return Refuse(CODEC_REGISTRY_NO_MEMORY, "out of memory");
    }
}

extern "C" std::uint32_t dovuRegistryCheck(int forChange) {
    try {
        SetLastError("");
        std::string path;
        RegistryFailure failure;
        std::vector<Registration> registrations;
        // The order matters: the later steps need the path that the first one finds, and the chain
        // stops at the first failure, so `failure` describes that step. The loaded list is not
        // used further; only whether it loads counts.
        if (!RegistryFilePath(path, failure) || !LoadRegistry(path, registrations, failure) ||
            (forChange != 0 && !CheckChangeable(path, failure))) {
            return Refuse(failure);
        }
        return CODEC_REGISTRY_OK;
    } catch (...) {
        return Refuse(CODEC_REGISTRY_NO_MEMORY, "out of memory");
    }
}

extern "C" std::uint32_t dovuRegistrySnapshot(CodecRegistryRecord *records, std::uint32_t capacity,
                                              std::uint32_t *count, int *fromDefaults) {
    try {
        SetLastError("");
        // A null `records` is accepted with a capacity of 0, which lets a caller ask for the count
        // alone.
        if (count == nullptr || (records == nullptr && capacity != 0)) {
            return Refuse(CODEC_REGISTRY_BAD_RECORD, "no records or no count");
        }
        *count = 0;
        if (fromDefaults != nullptr) *fromDefaults = 0;
        std::string path;
        RegistryFailure failure;
        std::vector<Registration> registrations;
        bool missing = false;
        if (!RegistryFilePath(path, failure) || !LoadRegistry(path, registrations, failure, &missing)) {
            return Refuse(failure);
        }
        *count = static_cast<std::uint32_t>(registrations.size());
        if (fromDefaults != nullptr) *fromDefaults = missing ? 1 : 0;
        // `count` has already been given the full number, not the number written: with 8
        // registrations and a capacity of 5, it says 8, five records are filled and the answer is
        // CODEC_REGISTRY_FULL, so the caller knows what size to retry with.
        const std::size_t written = registrations.size() < capacity ? registrations.size() : capacity;
        for (std::size_t i = 0; i < written; ++i) {
            auto *record = reinterpret_cast<std::uint8_t *>(&records[i]);
            std::memset(record, 0, CODEC_REGISTRY_RECORD_SIZE);
            WriteU32(record, kLengthOffset, CODEC_REGISTRY_RECORD_SIZE);
            // The index matches the registration's place in the list, the same number that List
            // takes.
            WriteU32(record, kIndexOffset, static_cast<std::uint32_t>(i));
            WriteRegistration(record, registrations[i], true);
        }
        if (written < registrations.size()) {
            return Refuse(CODEC_REGISTRY_FULL, path + ": " + std::to_string(registrations.size()) +
                                                   " registrations do not fit in " + std::to_string(capacity) +
                                                   " records");
        }
        return CODEC_REGISTRY_OK;
    } catch (const std::bad_alloc &) {
        return Refuse(CODEC_REGISTRY_NO_MEMORY, "out of memory");
    } catch (...) {
        return Refuse(CODEC_REGISTRY_IO_ERROR, "unexpected failure");
    }
}

extern "C" std::uint32_t dovuRegistryFindModule(const char *moduleFile, char *buffer, std::size_t size) {
    try {
        SetLastError("");
        if (moduleFile == nullptr) return Refuse(CODEC_REGISTRY_BAD_RECORD, "no module file");
        const std::string name = moduleFile;
        // The name is checked before the search, so a malformed one is answered as a bad record
        // and not as a missing module.
        if (const char *problem = ModuleFileProblem(name)) return Refuse(CODEC_REGISTRY_BAD_RECORD, problem);
        const std::string found = FindModuleFile(name);
        if (found.empty()) return Refuse(CODEC_REGISTRY_NOT_FOUND, "module file " + name + " not found");
        if (buffer == nullptr || found.size() >= size) return Refuse(CODEC_REGISTRY_IO_ERROR, "path does not fit");
        std::memcpy(buffer, found.c_str(), found.size() + 1);
        return CODEC_REGISTRY_OK;
    } catch (...) {
        return Refuse(CODEC_REGISTRY_NO_MEMORY, "out of memory");
    }
}
