// The files the connectivity index update could not read: passed over while unchanged,
// read again once changed, and their list in the cache folder kept or given up.
#include "connectivity/con_failures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>

#include "connectivity/con_update_fixture.h"
#include "molecule/structure_readers.h"
#include "platform/filetime.h"
#include "platform/folders.h"
#include "storage/ciffile.h"

namespace karven {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

const std::string GoodIns =
    "TITL good\nCELL 0.71 10 10 10 90 90 90\nSFAC C O\nC1 1 0.1 0.1 0.1\nO1 2 0.21 0.1 0.1\nEND\n";
const std::string NoCellCif = "data_b\n_cell_length_a 10\n";  // the reader returns 0

void SetModified(const std::string& path, std::time_t when) {
  const utimbuf times{when, when};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

ino_t Inode(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class ConFailures : public test::TConUpdateFixture {
 protected:
  // One update as a run of the program makes it: the list loaded, the update, the list
  // saved. Returns whether a record was added or changed.
  bool Run(bool thoroughCif = true, bool listLeftOut = false) {
    Cells.Save(IndexPath);
    FrontEnd.Memo.clear();
    TConFailures failures;
    failures.Load(ListPath, ConIndexPath);
    bool changed = true;
    EXPECT_TRUE(Index.Update({IndexPath}, *Molecule, Shell, nullptr, thoroughCif, &failures,
                             listLeftOut, &changed));
    failures.Save(ListPath, ConIndexPath);
    return changed;
  }

  std::string ListPath = Env.Root() + ConFailuresFileName;
  std::string ConIndexPath = Env.Root() + "cindex.dat";
};

TEST_F(ConFailures, AnUnchangedFailedFileIsPassedOverUntilItChanges) {
  const std::string good = Write("a.ins", GoodIns);
  const std::string bad = Write("b.cif", NoCellCif);
  SetModified(bad, 1'700'000'000);
  AddCellFile(good, 10);
  AddCellFile(bad, 10);
  EXPECT_TRUE(Run());
  EXPECT_EQ(FrontEnd.Memo, Strings{MsgCannotLoad + bad});
  ASSERT_EQ(Index.Files.size(), 1u);

  // Nothing changed: nothing is read, one line counts what was passed over.
  EXPECT_FALSE(Run());
  EXPECT_EQ(FrontEnd.Memo, Strings{MsgFailuresLeftOut + std::string("1")});
  const ino_t kept = Inode(ListPath);
  EXPECT_FALSE(Run(true, true));
  EXPECT_EQ(FrontEnd.Memo,
            (Strings{MsgFailureLeftOut + bad, MsgFailuresLeftOut + std::string("1")}));
  EXPECT_EQ(Inode(ListPath), kept) << "an unchanged list is not written again";

  // Read another way, the file is tried again.
  EXPECT_FALSE(Run(false));
  EXPECT_EQ(FrontEnd.Memo, Strings{MsgCannotLoad + bad});

  // A change of its permissions alone (which could make it readable) has it read again.
  fs::permissions(bad, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(Run());
  EXPECT_EQ(FrontEnd.Memo, Strings{MsgCannotLoad + bad});
  EXPECT_FALSE(Run());
  EXPECT_EQ(FrontEnd.Memo, Strings{MsgFailuresLeftOut + std::string("1")});

  // Its own stamp changed, though the cell index's did not: it is read again.
  SetModified(bad, 1'700'000'100);
  EXPECT_FALSE(Run());
  EXPECT_EQ(FrontEnd.Memo, Strings{MsgCannotLoad + bad});
  // Once it reads, it is no failure any more.
  Write("b.cif",
        "data_b\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n"
        "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
        "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
        "_atom_site_fract_z\nC1 0.1 0.1 0.1\n");
  SetModified(bad, 1'700'000'300);
  EXPECT_TRUE(Run());
  EXPECT_EQ(FrontEnd.Memo, Strings{});
  EXPECT_EQ(Index.Files.size(), 2u);
  TConFailures after;
  after.Load(ListPath, ConIndexPath);
  EXPECT_FALSE(after.Known(bad));
}

TEST_F(ConFailures, AChangedRecordWhoseReadFailsIsPassedOverToo) {
  const std::string file = Write("a.ins", GoodIns);
  AddCellFile(file, 10);
  EXPECT_TRUE(Run());
  // Node numbers are stored in 16 bits: the new text has too many atoms to be held.
  std::string atoms;
  for (int i = 0; i < MaxNetNodes + 1; ++i)
    atoms += "C1 1 " + std::to_string(0.3 * (i % 32)) + " " + std::to_string(0.3 * (i / 32 % 32)) +
             " " + std::to_string(0.3 * (i / 1024)) + "\n";
  Write("a.ins", "TITL large\nCELL 0.71 10 10 10 90 90 90\nSFAC C\n" + atoms + "END\n");
  Cells.Files[0]->FileAge = 11;
  EXPECT_FALSE(Run());
  EXPECT_EQ(FrontEnd.Memo, Strings{MsgTooManyAtoms + file});
  EXPECT_FALSE(Run());
  EXPECT_EQ(FrontEnd.Memo, Strings{MsgFailuresLeftOut + std::string("1")});
  EXPECT_EQ(Index.Files[0].FileAge, 10) << "the record stays as it was";
}

// The structures are read on several threads at once: the records, the log lines (the
// readers' own among them), the boxes and the files passed over still follow the cell
// index's order, over more files than one round of the threads takes.
TEST_F(ConFailures, ManyFilesKeepTheOrderOfRecordsLogAndPassedOver) {
  const std::string cell =
      "_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n"
      "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";
  const std::string brokenRow = "data_r\n" + cell +
                                "loop_\n_atom_site_label\n_atom_site_fract_x\n"
                                "_atom_site_fract_y\n_atom_site_fract_z\nC1 0.1 0.1\n";
  constexpr int Count = 2500;
  Strings records, titles, memo, failed;
  for (int i = 0; i < Count; ++i) {
    const std::string name = "f" + std::to_string(i);
    std::string path = Env.Root() + name + ".ins";
    switch (i % 7) {
      case 0:
      case 1:
      case 2:
        // The title tells which file a record was made of.
        Write(name + ".ins", "TITL t" + std::to_string(i) +
                                 "\nCELL 0.71 10 10 10 90 90 90\nSFAC C O\nC1 1 0.1 0.1 0.1\n"
                                 "O1 2 0.21 0.1 0.1\nEND\n");
        records.push_back(path);
        titles.push_back("T" + std::to_string(i));
        break;
      case 3:
        path = Write(name + ".cif", NoCellCif);
        memo.push_back(MsgCannotLoad + path);
        failed.push_back(path);
        break;
      case 4:
        path = Write(name + ".cif", "data_a\n" + cell + "data_b\n");
        memo.push_back(path + ": " + MsgSkippedMultiDataset);
        records.push_back(path);
        titles.push_back("");
        break;
      case 5:
        path = Write(name + ".cif", brokenRow);
        // The reader's box, read on another thread, is a log line naming its file.
        memo.push_back(std::string(MsgStructureLoadErrors) + " " + path);
        memo.push_back(MsgCannotLoad + path);
        failed.push_back(path);
        break;
      case 6:
        break;  // gone: passed over without a word
    }
    AddCellFile(path, 10);
  }
  EXPECT_TRUE(Run(false));
  EXPECT_EQ(FrontEnd.Memo, memo);
  EXPECT_TRUE(FrontEnd.Messages.empty());
  Strings indexed, indexedTitles;
  for (const auto& record : Index.Files) {
    indexed.emplace_back(record.FileName);
    indexedTitles.emplace_back(record.Title);
  }
  EXPECT_EQ(indexed, records);
  EXPECT_EQ(indexedTitles, titles);

  // Nothing changed: the failed files are passed over, and listed in the same order.
  EXPECT_FALSE(Run(false, true));
  Strings passedOver;
  for (const std::string& file : failed) passedOver.push_back(MsgFailureLeftOut + file);
  passedOver.push_back(MsgFailuresLeftOut + std::to_string(failed.size()));
  EXPECT_EQ(FrontEnd.Memo, passedOver);
}

TEST(ConFailuresList, DamagedForeignOrMissingListsMeanEverythingIsRead) {
  test::TTempEnvironment env;
  const std::string path = env.Root() + ConFailuresFileName;
  const std::string index = "/home/cindex.dat";
  const auto knows = [&](const std::string& bytes, const std::string& forIndex) {
    test::WriteFile(path, bytes);
    TConFailures failures;
    failures.Load(path, forIndex);
    return failures.Known("/a b\tc.cif");
  };
  const std::string header = std::string(ConFailuresHeader) + "\n" + index + "\n";
  const std::string entry = "123456\t1700000000123456789\tt\t/a b\tc.cif\n";
  EXPECT_TRUE(knows(header + entry, index));
  EXPECT_FALSE(knows(header + entry, "/other/cindex.dat"));
  EXPECT_FALSE(knows(header + entry.substr(0, entry.size() - 1), index)) << "cut short";
  EXPECT_FALSE(knows(header + "x123\t1\tt\t/a b\tc.cif\n", index));
  EXPECT_FALSE(knows(header + "123\tt\t/a b\tc.cif\n", index)) << "no status time";
  EXPECT_FALSE(knows(header + "123\t1\tq\t/a b\tc.cif\n", index));
  EXPECT_FALSE(knows(header + entry + entry, index)) << "a file twice";
  EXPECT_FALSE(knows("KARVEN connectivity failures 2\n" + index + "\n" + entry, index));
  fs::remove(path);
  TConFailures missing;
  missing.Load(path, index);
  EXPECT_FALSE(missing.Known("/a b\tc.cif"));

  // Kept and read back: the name may hold tabs; one with a line end is not kept.
  TConFailures failures;
  failures.Add("/a b\tc.cif", {123456, 1700000000123456789}, true);
  failures.Add("/x\ny.cif", {1, 1}, true);
  failures.Save(path, index);
  EXPECT_EQ(test::ReadFile(path), header + entry);
}

}  // namespace
}  // namespace karven
