// The Linux services behind the page display, against the real system: the
// private page folder, the page file and the URL opener.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/posix/posix_platform.h"
#include "scoped_env.h"
#include "scratch_folder.h"

namespace hs {
namespace {

using test::ScopedEnv;
using test::ScratchFolder;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

class PageFolderTest : public ::testing::Test {
protected:
    std::string Folder() {
        char out[kMaxPath] = {};
        return sys.TempFolder(out, sizeof out) ? out : "<none>";
    }
    ScratchFolder scratch;
    posix::PosixPlatform sys;
};

TEST_F(PageFolderTest, APrivateFolderBelowTheRuntimeFolderOrElseTheTemporaryOne) {
    const std::string runtime = scratch / "run";
    std::filesystem::create_directory(runtime);
    {
        ScopedEnv xdg("XDG_RUNTIME_DIR", runtime + "/");
        EXPECT_EQ(Folder(), runtime + "/hscoredll/");
        EXPECT_EQ(ModeOf(runtime + "/hscoredll"), 0700u);
        EXPECT_EQ(Folder(), runtime + "/hscoredll/");  // found again
    }
    ScopedEnv noXdg("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv tmp("TMPDIR", scratch / "tmp");
    std::filesystem::create_directory(scratch / "tmp");
    const std::string own = scratch / ("tmp/hscoredll-" + std::to_string(geteuid()));
    EXPECT_EQ(Folder(), own + "/");
    EXPECT_EQ(ModeOf(own), 0700u);
}

TEST_F(PageFolderTest, AFolderThatIsNotPrivateIsReplacedByAFreshPrivateOne) {
    ScopedEnv xdg("XDG_RUNTIME_DIR", scratch.Path().string());
    const std::string folder = scratch / "hscoredll";
    std::filesystem::create_directory(scratch / "elsewhere");
    chmod((scratch / "elsewhere").c_str(), 0700);

    // Each of these in place of the folder is left alone; the pages go to
    // a folder of mode 0700 beside it, made once for the process.
    const struct {
        const char* what;
        void (*make)(const std::string& folder, const ScratchFolder& scratch);
    } cases[] = {
        // A symbolic link to a folder, even one of the user's own with mode 0700.
        {"link", [](const std::string& f, const ScratchFolder& s) {
             std::filesystem::create_directory_symlink(s / "elsewhere", f);
         }},
        // Others may read or enter it.
        {"mode 0755", [](const std::string& f, const ScratchFolder&) {
             std::filesystem::create_directory(f);
             chmod(f.c_str(), 0755);
         }},
        // A file in its place.
        {"file", [](const std::string&, const ScratchFolder& s) { s.Write("hscoredll", "x"); }},
    };
    std::string fresh;
    for (const auto& c : cases) {
        c.make(folder, scratch);
        const std::string found = Folder();
        ASSERT_EQ(found.rfind(folder + "-", 0), 0u) << c.what << ": " << found;
        ASSERT_EQ(found.size(), folder.size() + 8) << c.what << ": " << found;  // "-XXXXXX/"
        if (fresh.empty()) fresh = found;
        EXPECT_EQ(found, fresh) << c.what;
        EXPECT_EQ(ModeOf(found), 0700u) << c.what;
        EXPECT_TRUE(std::filesystem::is_empty(scratch / "elsewhere")) << c.what;
        std::filesystem::remove(folder);
    }

    // A buffer too small.
    char small[8];
    EXPECT_FALSE(sys.TempFolder(small, sizeof small));
}

TEST_F(PageFolderTest, AnotherUsersFolderIsReplacedByAFreshPrivateOne) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    ScopedEnv xdg("XDG_RUNTIME_DIR", scratch.Path().string());
    const std::string folder = scratch / "hscoredll";
    std::filesystem::create_directory(folder);
    chmod(folder.c_str(), 0700);
    ASSERT_EQ(chown(folder.c_str(), 4242, 4242), 0);
    const std::string found = Folder();
    EXPECT_EQ(found.rfind(folder + "-", 0), 0u) << found;
    EXPECT_EQ(ModeOf(found), 0700u);
}

TEST(PageFileTest, ThePageFileIsReplacedButLinksAndReadOnlyFilesAreNot) {
    ScratchFolder scratch;
    posix::PosixPlatform sys;
    const std::string path = scratch / "kr_hscore.html";

    auto write = [&](const std::string& text) {
        FileHandle file = sys.CreatePageFile(path.c_str());
        if (!file) return false;
        sys.WriteFile(file, text.data(), static_cast<std::uint32_t>(text.size()));
        return sys.CloseFile(file);
    };
    ASSERT_TRUE(write("a long first page"));
    ASSERT_TRUE(write("second"));
    EXPECT_EQ(ReadFile(path), "second");

    chmod(path.c_str(), 0444);
    EXPECT_FALSE(write("third"));
    EXPECT_EQ(ReadFile(path), "second");
    std::filesystem::remove(path);

    // A link planted in place of the page is not followed.
    const std::string target = scratch.Write("victim", "precious");
    std::filesystem::create_symlink(target, path);
    EXPECT_FALSE(write("page"));
    EXPECT_EQ(ReadFile(target), "precious");
    std::filesystem::remove(path);

    // Neither is a FIFO opened (which would block).
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(write("page"));
}

// Waits, within a generous bound, until `path` holds a complete line.
std::string WaitForLine(const std::string& path) {
    for (int i = 0; i < 400; ++i) {
        const std::string text = ReadFile(path);
        if (!text.empty() && text.back() == '\n') return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return "<nothing recorded>";
}

TEST(UrlOpenerTest, TheOpenerNamedByTheEnvironmentGetsTheUrlAndLeavesNoChild) {
    ScratchFolder scratch;
    const std::string log = scratch / "opened.txt";
    const std::string recorder = scratch.Write(
        "recorder.sh", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + log + "'\n");
    chmod(recorder.c_str(), 0755);
    ScopedEnv opener(posix::kUrlOpenerEnv, recorder);

    posix::PosixPlatform sys;
    const std::string url = "file:///tmp/a b/kr_hscore.html?x=1&y=$(id)";
    EXPECT_TRUE(sys.OpenUrl(url.c_str()));
    // The intermediate child is gone already: no child of this process is
    // left to become a zombie.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // The URL arrives as one argument, untouched by any shell.
    EXPECT_EQ(WaitForLine(log), "1|" + url + "\n");
}

TEST(UrlOpenerTest, AMissingOpenerFailsWithItsReasonAndLeavesNoChild) {
    ScopedEnv opener(posix::kUrlOpenerEnv, "/nonexistent/opener");
    posix::PosixPlatform sys;
    errno = 0;
    EXPECT_FALSE(sys.OpenUrl("file:///x"));
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace hs
