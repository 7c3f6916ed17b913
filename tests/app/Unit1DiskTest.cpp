// Downloads whose target folder fails them: a full disk, a folder that takes no files,
// and a folder removed while the body arrives. Each must end in the error text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/Unit1.h"
#include "httpreader/OutputFile.h"
#include "httpreader/ResumePoint.h"
#include "platform/vcl/TApplication.h"
#include "tests/app/MainWindowTest.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

using namespace vcl;
using TS = TestServer;
namespace fs = std::filesystem;

namespace {

constexpr const char* ErrorText = "Error!  Stopped.  Ready.";

// A small tmpfs over `folder` for the life of the object. Only root may mount; the
// reason is kept when the mount fails.
class TmpfsMount {
public:
    TmpfsMount(const fs::path& folder, const std::string& options, unsigned long flags = 0)
        : folder_(folder) {
        if (geteuid() != 0) {
            failure_ = "mounting a tmpfs needs root";
        } else if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | flags,
                         options.c_str()) != 0) {
            failure_ = std::string("mount: ") + std::strerror(errno);
        }
    }
    ~TmpfsMount() {
        if (failure_.empty()) {
            umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool Mounted() const { return failure_.empty(); }
    const std::string& Failure() const { return failure_; }

private:
    fs::path folder_;
    std::string failure_;
};

// Takes the write permission from a folder while it lives, so that the scratch
// folder around it can still go.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(fs::path folder) : folder_(std::move(folder)) {
        fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    }
    ~ReadOnlyFolder() {
        std::error_code error;
        fs::permissions(folder_, fs::perms::owner_all, error);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    fs::path folder_;
};

// Keeps a folder's entries as they are while it lives: no file is added, removed or
// renamed in it, though the files in it may still be written. Root is kept out by the
// immutable flag, anybody else by the permission bits.
class FrozenFolder {
public:
    explicit FrozenFolder(fs::path folder) : folder_(std::move(folder)) {
        if (geteuid() != 0) {
            fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
            frozen_ = true;
            return;
        }
        const int descriptor = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (descriptor >= 0 && ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            frozen_ = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
    ~FrozenFolder() {
        if (geteuid() != 0) {
            std::error_code error;
            fs::permissions(folder_, fs::perms::owner_all, error);
            return;
        }
        const int descriptor = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (descriptor >= 0 && ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags);
        }
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
    FrozenFolder(const FrozenFolder&) = delete;
    FrozenFolder& operator=(const FrozenFolder&) = delete;

    bool Frozen() const { return frozen_; }

private:
    fs::path folder_;
    bool frozen_ = false;
};

class DiskTest : public MainWindowTest {
protected:
    TempDir scratch;
    TestServer server;
};

TEST_F(DiskTest, FullDiskEndsInTheErrorText) {
    const fs::path disk = scratch / "disk";
    fs::create_directory(disk);
    const TmpfsMount mount(disk, "size=64k");
    if (!mount.Mounted()) {
        GTEST_SKIP() << "no small disk to fill: " << mount.Failure();
    }
    server.Route("/big.bin", {TS::Send(TS::Response(200, {"Content-Length: 1048576"})),
                              TS::SendPattern(1048576)});
    WriteWholeFile(disk / "big.bin", "the copy from before");

    ClickDownload(server.Url("/big.bin"), disk.string());

    EXPECT_EQ(form->Status->Caption(), ErrorText);
    EXPECT_EQ(form->Status->Hint(), "The disk is full: " + disk.string());
    EXPECT_FALSE(form->Timer1->Enabled());
    // The copy from before is whole, and what fitted stays in the part.
    EXPECT_EQ(ReadWholeFile(disk / "big.bin"), "the copy from before");
    ASSERT_TRUE(fs::exists(disk / "big.bin.part"));
    EXPECT_LE(fs::file_size(disk / "big.bin.part"), 64u * 1024);
}

TEST_F(DiskTest, ReadOnlyFolderEndsInTheErrorText) {
    const fs::path folder = scratch / "readonly";
    fs::create_directory(folder);
    // Root writes through permission bits, so root gets a read-only mount instead.
    std::optional<TmpfsMount> mount;
    std::optional<ReadOnlyFolder> readOnly;
    if (geteuid() == 0) {
        mount.emplace(folder, "size=64k", MS_RDONLY);
        if (!mount->Mounted()) {
            GTEST_SKIP() << "no read-only folder for root: " << mount->Failure();
        }
    } else {
        readOnly.emplace(folder);
    }
    server.Route("/file.bin", TS::Ok("0123456789"));

    ClickDownload(server.Url("/file.bin"), folder.string());

    EXPECT_EQ(form->Status->Caption(), ErrorText);
    EXPECT_EQ(form->Status->Hint(),
              geteuid() == 0 ? "The folder " + folder.string() + " is on a read-only disk"
                             : "No permission to write in " + folder.string());
    EXPECT_FALSE(fs::exists(folder / "file.bin"));
}

// A body small enough to wait in the write buffer meets the full disk only when the
// part is written out at its end: the part stays one that a later start goes on with.
TEST_F(DiskTest, ADiskFullAtTheLastWriteLeavesAPartToGoOnWith) {
    const fs::path disk = scratch / "disk";
    fs::create_directory(disk);
    const TmpfsMount mount(disk, "size=64k");
    if (!mount.Mounted()) {
        GTEST_SKIP() << "no small disk to fill: " << mount.Failure();
    }
    WriteWholeFile(disk / "filler", std::string(40 * 1024, 'f'));
    server.Route("/file.bin",
                 {TS::Send(TS::Response(200, {"Content-Length: 50000", "ETag: \"v1\""})),
                  TS::SendPattern(50000)});

    ClickDownload(server.Url("/file.bin"), disk.string());

    EXPECT_EQ(form->Status->Hint(), "The disk is full: " + disk.string());
    EXPECT_FALSE(fs::exists(disk / "file.bin"));
    ASSERT_TRUE(fs::exists(disk / "file.bin.part"));
    EXPECT_TRUE(ReadFileAttribute(disk / "file.bin.part", PartAttribute::Part).has_value());
}

// The whole body is in the part, but the folder takes no new name: the part stays one
// that is this program's, and the next start in a folder that takes names again ends
// with the file under its own name and no part beside it.
TEST_F(DiskTest, APartThatCannotTakeItsNameStaysOursForTheNextStart) {
    const fs::path folder = scratch / "frozen";
    fs::create_directory(folder);
    const auto frozen = std::make_shared<std::atomic<bool>>(false);
    server.Route("/file.bin",
                 {TS::Send(TS::Response(200, {"Content-Length: 8000", "ETag: \"v1\""})),
                  TS::SendPattern(2000), TS::WaitUntil(frozen), TS::SendPattern(6000)});
    std::optional<FrozenFolder> freeze;
    AtFirstProgress([&] {
        freeze.emplace(folder);
        *frozen = true;
    });

    ClickDownload(server.Url("/file.bin"), folder.string());
    ASSERT_TRUE(freeze && freeze->Frozen()) << "this file system cannot freeze a folder";
    EXPECT_EQ(form->Status->Caption(), ErrorText);
    EXPECT_FALSE(fs::exists(folder / "file.bin"));
    ASSERT_TRUE(fs::exists(folder / "file.bin.part"));
    EXPECT_TRUE(ReadFileAttribute(folder / "file.bin.part", PartAttribute::Part).has_value());
    EXPECT_EQ(ReadFileAttribute(folder / "file.bin.part", PartAttribute::OriginUrl),
              server.Url("/file.bin"));

    freeze.reset();
    server.Route("/file.bin",
                 {TS::Send(TS::Response(200, {"Content-Length: 8000", "ETag: \"v1\""})),
                  TS::SendPattern(8000)});
    ClickDownload(server.Url("/file.bin"), folder.string());
    EXPECT_EQ(form->Status->Caption(), "Done.");
    EXPECT_EQ(fs::file_size(folder / "file.bin"), 8000u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(DiskTest, FolderRemovedMidTransferEndsInTheErrorText) {
    const fs::path folder = scratch / "going";
    fs::create_directory(folder);
    // The rest of the body comes once the folder has gone.
    const auto removed = std::make_shared<std::atomic<bool>>(false);
    server.Route("/slow.bin",
                 {TS::Send(TS::Response(200, {"Content-Length: 8000"})), TS::SendPattern(2000),
                  TS::WaitUntil(removed), TS::SendPattern(6000)});
    AtFirstProgress([&] {
        fs::remove_all(folder);
        *removed = true;
    });

    ClickDownload(server.Url("/slow.bin"), folder.string());

    // The body went into a file that no longer has a name: nothing was saved.
    EXPECT_EQ(form->Status->Caption(), ErrorText);
    EXPECT_EQ(form->Status->Hint(), "The folder " + folder.string() + " does not exist");
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
