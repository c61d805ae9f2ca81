// The machine's file systems: the null one (in memory) answers as the
// desktop one (the real disk) does, call for call and error for error, so
// that code tested on the null machine behaves the same on the real one.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <set>
#include <string>

#include "runtime/AtomicFile.h"
#include "runtime/MachineFiles.h"
#include "support/TestSupport.h"

namespace {

// Names one file system under test. desktop selects the real disk; otherwise a fresh in-memory
// store is used.
struct Kind {
  const char* name;
  bool desktop;
};

// Runs each test once on the null files and once on the desktop files, so both must give the same
// results and the same errno codes.
class MachineFilesKinds : public ::testing::TestWithParam<Kind> {
 protected:
  // The null store starts empty, so its root must be made first; writing into a missing folder
  // gives ENOENT.
  void SetUp() override {
    if (GetParam().desktop) {
      fs = &vl::DesktopFiles();
      root = dir.path().string();
    } else {
      null = vl::MakeNullFiles();
      fs = null.get();
      root = "/tmp/t";
      ASSERT_EQ(fs->MakeFolder(root), 0);
    }
  }
  // Every path in the tests is relative to root. That is the temporary folder on the desktop and
  // /tmp/t in memory.
  std::string P(const std::string& rel) const { return root + "/" + rel; }
  // Reports a failed read as a test failure tagged with the name, and still returns whatever was
  // read.
  std::string Read(const std::string& rel) {
    std::string out;
    EXPECT_EQ(fs->ReadWhole(P(rel), out), 0) << rel;
    return out;
  }

  vltest::TempDir dir;
  // Owns the null file system; fs borrows either it or the process-wide desktop one.
  std::unique_ptr<vl::FileSystem> null;
  vl::FileSystem* fs = nullptr;
  std::string root;
};

TEST_P(MachineFilesKinds, FilesAreWrittenReadAndReplacedWhole) {
  ASSERT_EQ(fs->WriteWhole(P("a.txt"), "one\r\ntwo"), 0);
  EXPECT_EQ(Read("a.txt"), "one\r\ntwo");
  vl::FileInfo info;
  ASSERT_EQ(fs->Stat(P("a.txt"), info), 0);
  EXPECT_EQ(info.kind, vl::FileKind::File);
  // one, CR LF and two make 3 + 2 + 3 = 8 bytes.
  EXPECT_EQ(info.size, 8);

  // A reader still open keeps the bytes it opened: the new file is a new file.
  std::unique_ptr<vl::FileReader> in;
  ASSERT_EQ(fs->OpenRead(P("a.txt"), in), 0);
  ASSERT_EQ(fs->WriteWhole(P("a.txt"), "new"), 0);
  std::string old;
  EXPECT_EQ(vl::ReadRest(*in, old), 0);
  EXPECT_EQ(old, "one\r\ntwo");
  vl::FileInfo held, now;
  ASSERT_EQ(in->Info(held), 0);
  ASSERT_EQ(fs->Stat(P("a.txt"), now), 0);
  // The open handle's file and the path's current file differ, because WriteWhole puts a new file
  // in place rather than rewriting the old one.
  EXPECT_FALSE(held.SameFile(now));
  EXPECT_EQ(Read("a.txt"), "new");

  // An uncommitted writer changes nothing.
  {
    std::unique_ptr<vl::FileWriter> out;
    // The writer leaves scope without Commit, which discards its bytes.
    ASSERT_EQ(fs->OpenWrite(P("a.txt"), out), 0);
    ASSERT_EQ(out->Write("lost"), 0);
  }
  EXPECT_EQ(Read("a.txt"), "new");

  ASSERT_EQ(fs->Append(P("a.txt"), "+more"), 0);
  // Append creates a file that does not exist yet.
  ASSERT_EQ(fs->Append(P("b.txt"), "made"), 0);
  EXPECT_EQ(Read("a.txt"), "new+more");
  EXPECT_EQ(Read("b.txt"), "made");
  // kAtomicNoReplace refuses an existing target with EEXIST.
  EXPECT_EQ(fs->WriteWhole(P("b.txt"), "x", vl::kAtomicNoReplace), EEXIST);

  // Reads at an offset, seeks, and the cap of a whole read.
  ASSERT_EQ(fs->OpenRead(P("a.txt"), in), 0);
  char two[2];
  int err = 0;
  // In new+more, offsets 6 and 7 hold r and e. Seek(4) then makes the rest read as more.
  EXPECT_EQ(in->ReadAt(6, two, 2, err), 2);
  EXPECT_EQ(std::string(two, 2), "re");
  ASSERT_EQ(in->Seek(4), 0);
  std::string rest;
  EXPECT_EQ(vl::ReadRest(*in, rest), 0);
  EXPECT_EQ(rest, "more");
  // A cap of 3 is below the 8-byte size, so the whole read fails with ENOMEM.
  EXPECT_EQ(fs->ReadWhole(P("a.txt"), rest, 3), ENOMEM);

  // A whole view (mapped on the desktop) keeps the bytes it was made of
  // when the file is replaced; an empty file is an empty view.
  std::unique_ptr<vl::FileView> view;
  // The same cap refuses the view. A cap of exactly 8 is accepted, so a size equal to the cap is
  // allowed.
  EXPECT_EQ(fs->ViewWhole(P("a.txt"), view, 3), ENOMEM);
  ASSERT_EQ(fs->ViewWhole(P("a.txt"), view, 8), 0);
  ASSERT_EQ(fs->WriteWhole(P("a.txt"), "replaced"), 0);
  EXPECT_EQ(view->Bytes(), "new+more");
  ASSERT_EQ(fs->WriteWhole(P("empty"), ""), 0);
  ASSERT_EQ(fs->ViewWhole(P("empty"), view, 8), 0);
  EXPECT_TRUE(view->Bytes().empty());
}

TEST_P(MachineFilesKinds, ErrorsAreThoseOfPosix) {
  ASSERT_EQ(fs->WriteWhole(P("f"), "x"), 0);
  ASSERT_EQ(fs->MakeFolder(P("d")), 0);
  ASSERT_EQ(fs->WriteWhole(P("d/in"), "y"), 0);
  vl::FileInfo info;
  std::unique_ptr<vl::FileReader> in;
  std::unique_ptr<vl::FileWriter> out;
  std::vector<vl::FolderEntry> list;
  std::unique_ptr<vl::FileView> view;
  // The calls run as the array is initialised, left to right. Since each one fails, none of them
  // changes the tree that the later ones see.
  struct Case {
    const char* what;
    int got, want;
  } cases[] = {
      {"stat of a missing file", fs->Stat(P("none"), info), ENOENT},
      {"stat through a missing folder", fs->Stat(P("none/x"), info), ENOENT},
      {"stat through a file", fs->Stat(P("f/x"), info), ENOTDIR},
      {"open of a missing file", fs->OpenRead(P("none"), in), ENOENT},
      {"write into a missing folder", fs->OpenWrite(P("none/x"), out), ENOENT},
      {"make an existing folder", fs->MakeFolder(P("d")), EEXIST},
      {"make a folder in a missing one", fs->MakeFolder(P("none/x")), ENOENT},
      {"remove a folder as a file", fs->Remove(P("d")), EISDIR},
      {"remove a missing file", fs->Remove(P("none")), ENOENT},
      {"remove a folder that is not empty", fs->RemoveFolder(P("d")), ENOTEMPTY},
      {"remove a file as a folder", fs->RemoveFolder(P("f")), ENOTDIR},
      {"list a file", fs->List(P("f"), list), ENOTDIR},
      {"list a missing folder", fs->List(P("none"), list), ENOENT},
      {"view a folder", fs->ViewWhole(P("d"), view, 1 << 20), EISDIR},
      {"view a missing file", fs->ViewWhole(P("none"), view, 1 << 20), ENOENT},
      {"a folder tree through a file", fs->MakeFolderTree(P("f/a/b")), ENOTDIR},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_P(MachineFilesKinds, FoldersListRenameAndGo) {
  ASSERT_EQ(fs->MakeFolderTree(P("a/b/c")), 0);
  EXPECT_TRUE(fs->IsFolder(P("a/b/c")));
  ASSERT_EQ(fs->WriteWhole(P("a/x.txt"), "x"), 0);
  std::vector<vl::FolderEntry> list;
  ASSERT_EQ(fs->List(P("a"), list), 0);
  // List gives no order, so names and kinds are compared as a set.
  std::set<std::pair<std::string, vl::FileKind>> names;
  for (const auto& e : list) names.insert({e.name, e.kind});
  EXPECT_EQ(names, (std::set<std::pair<std::string, vl::FileKind>>{{"b", vl::FileKind::Folder},
                                                                      {"x.txt", vl::FileKind::File}}));
  // A folder moves with what is in it.
  ASSERT_EQ(fs->Rename(P("a/b"), P("moved")), 0);
  EXPECT_TRUE(fs->IsFolder(P("moved/c")));
  EXPECT_FALSE(fs->IsFolder(P("a/b")));
  ASSERT_EQ(fs->RemoveFolder(P("moved/c")), 0);
  ASSERT_EQ(fs->RemoveFolder(P("moved")), 0);
  ASSERT_EQ(fs->Remove(P("a/x.txt")), 0);
  EXPECT_FALSE(fs->IsFile(P("a/x.txt")));
  std::string real;
  // RealPath resolves the .., so both spellings yield the same path.
  ASSERT_EQ(fs->RealPath(P("a/../a"), real), 0);
  std::string want;
  ASSERT_EQ(fs->RealPath(P("a"), want), 0);
  EXPECT_EQ(real, want);
}

TEST_P(MachineFilesKinds, OneLockHolderAtATime) {
  ASSERT_EQ(fs->WriteWhole(P("l"), "x"), 0);
  std::unique_ptr<vl::FileReader> a, b;
  ASSERT_EQ(fs->OpenRead(P("l"), a), 0);
  ASSERT_EQ(fs->OpenRead(P("l"), b), 0);
  EXPECT_EQ(a->TryLock(), 0);
  // While a holds the lock, b's attempt fails at once with EWOULDBLOCK. Destroying a releases it.
  EXPECT_EQ(b->TryLock(), EWOULDBLOCK);
  a.reset();
  EXPECT_EQ(b->TryLock(), 0);
}

TEST_P(MachineFilesKinds, ACopyKeepsTimesAndIsWritable) {
  ASSERT_EQ(fs->WriteWhole(P("src"), "bytes"), 0);
  // A read-only source shows that the copy can still be made writable afterwards.
  ASSERT_EQ(fs->SetMode(P("src"), 0444), 0);
  std::unique_ptr<vl::FileReader> in;
  std::unique_ptr<vl::FileWriter> out;
  ASSERT_EQ(fs->OpenRead(P("src"), in), 0);
  ASSERT_EQ(fs->OpenWrite(P("dst"), out), 0);
  ASSERT_EQ(out->CopyFrom(*in), 0);
  // 86400 seconds in nanoseconds is one day. The second argument, two days, is what mtimeNs
  // reports.
  ASSERT_EQ(out->SetTimes(1000000000LL * 86400, 1000000000LL * 86400 * 2), 0);
  ASSERT_EQ(out->MakeWritable(), 0);
  ASSERT_EQ(out->Commit(), 0);
  vl::FileInfo info;
  ASSERT_EQ(fs->Stat(P("dst"), info), 0);
  EXPECT_EQ(info.mtimeNs, 1000000000LL * 86400 * 2);
  // 0200 is the owner's write bit.
  EXPECT_TRUE(info.mode & 0200);
  EXPECT_EQ(Read("dst"), "bytes");
}

// The name generator gives each run a null or desktop suffix.
INSTANTIATE_TEST_SUITE_P(Kinds, MachineFilesKinds, ::testing::Values(Kind{"null", false}, Kind{"desktop", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MachineFiles, TheNullMachineIsTheDefaultAndScopesPutBackWhatWasThere) {
  // Without any scope, MachineFiles is the null machine.
  EXPECT_NE(&vl::MachineFiles(), &vl::DesktopFiles());
  {
    vl::DesktopMachineScope desktop;
    EXPECT_EQ(&vl::MachineFiles(), &vl::DesktopFiles());
    EXPECT_EQ(&vl::MachineEnv(), &vl::DesktopEnv());
    auto files = vl::MakeNullFiles();
    auto env = vl::MakeNullEnv({{"HOME", "/home/x"}}, 42);
    {
      // The scope installs the given files and environment and puts back the desktop ones on exit.
      // The null env holds only HOME and reports 42 as wall time.
      vl::MachineFilesScope own(*files, *env);
      EXPECT_EQ(&vl::MachineFiles(), files.get());
      EXPECT_EQ(vl::MachineEnv().Get("HOME"), "/home/x");
      EXPECT_EQ(vl::MachineEnv().Get("PATH"), std::nullopt);
      EXPECT_EQ(vl::MachineEnv().WallTimeNs(), 42);
    }
    EXPECT_EQ(&vl::MachineFiles(), &vl::DesktopFiles());
  }
  EXPECT_NE(&vl::MachineFiles(), &vl::DesktopFiles());
  // The null machine's files never reach the disk.
  vltest::TempDir dir;
  const std::string path = (dir / "never").string();
  // The null store has no such folder, so the write fails with ENOENT and the disk is not touched.
  EXPECT_EQ(vl::MachineFiles().WriteWhole(path, "x"), ENOENT);
  EXPECT_FALSE(vl::DesktopFiles().IsFile(path));
}

}  // namespace
