// A registry change killed at every step of its write leaves the old file
// or the new one, never a broken one, and no lock that blocks the next change.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

bool Same(const std::vector<Registration> &a, const std::vector<Registration> &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!SameRegistration(a[i], b[i])) return false;
    }
    return true;
}

TEST(RegistryCrash, KilledAtEveryStepLeavesTheOldFileOrTheNew) {
    const struct {
        ChangeStep step;
        bool newFileExpected;
    } steps[] = {{ChangeStep::Locked, false},      {ChangeStep::Read, false},    {ChangeStep::TemporaryCreated, false},
                 {ChangeStep::HalfWritten, false}, {ChangeStep::Written, false}, {ChangeStep::Flushed, false},
                 {ChangeStep::Renamed, true}};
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
        // The dead process's lock went with it: the next change goes through.
        EXPECT_EQ(Add(registry.file(), Named("NEXT", "DOVUNEXT")), CODEC_REGISTRY_OK) << "step " << int(point.step);
        EXPECT_EQ(Load(registry.file()).size(), found.size() + 1);
    }
}

}  // namespace
}  // namespace dovu::registry
