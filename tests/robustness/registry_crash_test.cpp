// SPDX-License-Identifier: BSD-2-Clause
// A registry change killed at every step of its write leaves the old file
// or the new one, never a broken one, and no lock that blocks the next change;
// the next change removes the dead writer's temporary file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "codecreg/temporary_registry.h"
#include "dovu/codecreg.h"
#include "platform/registry/registry_file.h"

namespace dovu::registry {
namespace {

ChangeStep stopAt;

void DieAt(ChangeStep step) {
    if (step == stopAt) raise(SIGKILL);
}

Registration Named(const char *code, const char *module) {
    return Registration{CODEC_CODE_VALUE(code[0], code[1], code[2], code[3]), module, "dovuTestEntry",
                        CODEC_CAPABILITY_DECOMPRESS};
}

std::uint32_t Add(const std::string &path, const Registration &registration) {
    RegistryFailure failure;
    return ChangeRegistry(
        path, false,
        [&](std::vector<Registration> &registrations, bool &changed) {
            registrations.push_back(registration);
            changed = true;
            return std::uint32_t{CODEC_REGISTRY_OK};
        },
        failure);
}

std::vector<Registration> Load(const std::string &path) {
    std::vector<Registration> registrations;
    RegistryFailure failure;
    EXPECT_TRUE(LoadRegistry(path, registrations, failure)) << failure.message;
    return registrations;
}

std::vector<std::string> FolderNames(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

bool Same(const std::vector<Registration> &a, const std::vector<Registration> &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!SameRegistration(a[i], b[i])) return false;
    }
    return true;
}

TEST(RegistryCrash, KilledAtEveryStepLeavesTheOldFileOrTheNew) {
    enum class Left { Nothing, Unfinished, Whole };  // the dead writer's temporary file
    const struct {
        ChangeStep step;
        bool newFileExpected;
        Left temporary;
    } steps[] = {{ChangeStep::Locked, false, Left::Nothing},
                 {ChangeStep::Read, false, Left::Nothing},
                 {ChangeStep::TemporaryCreated, false, Left::Unfinished},
                 {ChangeStep::HalfWritten, false, Left::Unfinished},
                 {ChangeStep::Written, false, Left::Whole},
                 {ChangeStep::Flushed, false, Left::Whole},
                 {ChangeStep::Renamed, true, Left::Nothing}};
    for (const auto &point : steps) {
        test::TemporaryRegistry registry;
        ASSERT_TRUE(registry.ok());
        ASSERT_EQ(Add(registry.file(), Named("OLD1", "DOVUOLD")), CODEC_REGISTRY_OK);
        const std::vector<Registration> before = Load(registry.file());
        std::vector<Registration> after = before;
        after.push_back(Named("NEW1", "DOVUNEW"));

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            stopAt = point.step;
            SetChangeStepHook(DieAt);
            Add(registry.file(), Named("NEW1", "DOVUNEW"));
            _exit(0);  // not reached: the hook kills the process first
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "step " << int(point.step);

        const std::vector<Registration> found = Load(registry.file());
        EXPECT_TRUE(Same(found, point.newFileExpected ? after : before)) << "step " << int(point.step);

        std::vector<std::string> names = FolderNames(registry.folder());
        std::erase(names, "codecs.ini");
        std::erase(names, "codecs.ini.lock");
        ASSERT_EQ(names.size(), point.temporary == Left::Nothing ? 0u : 1u) << "step " << int(point.step);
        if (point.temporary != Left::Nothing) {
            // Had it been put in place, an unfinished file would read as
            // damaged, not as a registry that has lost its end.
            std::vector<Registration> inTemporary;
            RegistryFailure failure;
            const bool readable = LoadRegistry(registry.folder() + "/" + names[0], inTemporary, failure);
            EXPECT_EQ(readable, point.temporary == Left::Whole) << "step " << int(point.step);
            if (readable) {
                EXPECT_TRUE(Same(inTemporary, after));
            } else {
                EXPECT_EQ(failure.answer, CODEC_REGISTRY_DAMAGED) << failure.message;
            }
        }

        // The dead process's lock went with it: the next change goes through,
        // and takes the temporary file it left.
        EXPECT_EQ(Add(registry.file(), Named("NEXT", "DOVUNEXT")), CODEC_REGISTRY_OK) << "step " << int(point.step);
        EXPECT_EQ(Load(registry.file()).size(), found.size() + 1);
        EXPECT_EQ(FolderNames(registry.folder()), (std::vector<std::string>{"codecs.ini", "codecs.ini.lock"}))
            << "step " << int(point.step);
    }
}

}  // namespace
}  // namespace dovu::registry
