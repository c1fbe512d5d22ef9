// The Tools dialog driven from the main menu over real folders of structure files, and
// the "/update" command line of the program's start.
#include "app/index_info.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window_fixture.h"
#include "app/path_text.h"
#include "app/progress.h"
#include "app/qt_frontend.h"
#include "app/result_model.h"
#include "gui_test_support.h"
#include "indexing/update.h"
#include "platform/files.h"
#include "platform/filetime.h"
#include "platform/folders.h"
#include "platform/lock.h"
#include "storage/ciffile.h"
#include "support/cells.h"
#include "support/shared_data.h"
#include "support/temp_env.h"
#include "workspace/index_commands.h"

namespace karven {
namespace {

namespace fs = std::filesystem;
using test::AddArchive;
using test::AddRecord;
using test::ArchiveNames;
using test::FileNames;
using test::MakeCell;

constexpr const char* NeverUpdated = "never";
constexpr const char* KnownDateText = "07.07.2003 14:05:09";
double KnownDate() { return EncodeDateTime({2003, 7, 7, 14, 5, 9}); }

void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

int CountCalls(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

class IndexInfoTest : public MainWindowTest {
 protected:
  std::string IndexPath() const { return env.Home() + "index.dat"; }

  // Copies shared structure files (paths below structures/) into `folder` (with
  // trailing '/') under their own names; returns the path keys of the copies.
  static std::vector<std::string> CopyInto(const std::string& data, const std::string& folder,
                                           const std::vector<std::string>& files) {
    fs::create_directories(folder);
    std::vector<std::string> keys;
    for (const std::string& file : files) {
      const std::string copy = folder + fs::path(file).filename().string();
      fs::copy_file(data + "structures/" + file, copy, fs::copy_options::overwrite_existing);
      keys.push_back(PathKey(copy));
    }
    return keys;
  }

  // Opens Tools from the menu, hands the dialog to `act` and closes it with Close.
  void WithTools(const std::function<void(TdlgIndexInfo&)>& act) {
    bool shown = false;
    test::WhenModalShows([&](QWidget* modal) {
      auto* info = qobject_cast<TdlgIndexInfo*>(modal);
      if (info == nullptr) {
        ADD_FAILURE() << "another window showed: " << modal->metaObject()->className();
        modal->close();
        return;
      }
      shown = true;
      act(*info);
      Click(info->bbClose);
    });
    window->miInfo->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(window->findChild<TdlgIndexInfo*>(), nullptr);  // freed when closed
  }

  TCifIndex SavedIndex() {
    TCifIndex saved;
    EXPECT_EQ(saved.Load(IndexPath(), false), TIndexLoad::Read);
    return saved;
  }

  // index.dat with two plain records, an archive of three members and an empty one,
  // updated at the known date: five records, the two files and the three members.
  void WriteKnownIndex() {
    TCifIndex index;
    AddRecord(index, nullptr, "/data/a.cif", MakeCell(10, 11, 12, 90, 90, 90));
    AddRecord(index, nullptr, "/data/b.ins", MakeCell(5, 6, 7, 90, 100, 90));
    TZipFile& zip = AddArchive(index, "/data/set.zip");
    for (const char* member : {"m/1.cif", "m/2.cif", "m/3.ins"})
      AddRecord(zip.Members, &zip, member, MakeCell(4, 4, 4, 90, 90, 90));
    AddArchive(index, "/data/nothing.zip");
    index.LastUpdate = KnownDate();
    index.Save(IndexPath());
  }
};

TEST_F(IndexInfoTest, WaitsForAnotherProcessAndOpensNothingWhenTheWaitIsCancelled) {
  WriteKnownIndex();
  Build();
  TFileLock other;
  ASSERT_EQ(other.TryAcquire(IndexPath() + IndexLockSuffix), TFileLock::Acquired);
  // The wait looks at Cancel first at once, then every tenth of a second.
  frontEnd.CancelAtCheckpoint = 2;
  window->miInfo->trigger();
  EXPECT_EQ(window->findChild<TdlgIndexInfo*>(), nullptr);
  const auto& calls = frontEnd.ProgressCalls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), std::string("caption ") + MsgWaitingForIndex),
            calls.end());
  EXPECT_TRUE(window->Workspace().CellIndex.Files.empty()) << "nothing was loaded";
  EXPECT_EQ(SavedIndex().RecordCount(), 5) << "and nothing saved";
}

TEST_F(IndexInfoTest, ShowsItsControlsModallyOverTheMainWindowAndHoldsTheIndexLock) {
  Build();
  const std::string lockPath = window->Workspace().IndexPath + IndexLockSuffix;
  WithTools([&](TdlgIndexInfo& info) {
    EXPECT_EQ(info.windowTitle(), "Index Info");
    EXPECT_TRUE(info.isModal());
    EXPECT_EQ(info.parentWidget(), window.get());

    // A new home has no index yet.
    EXPECT_EQ(info.eCount->text(), "0");
    EXPECT_EQ(info.eDate->text(), NeverUpdated);
    EXPECT_TRUE(info.eCount->isReadOnly());
    EXPECT_TRUE(info.eDate->isReadOnly());
    struct TLabelled {
      QWidget* field;
      const char* caption;
    };
    for (const TLabelled& l :
         {TLabelled{info.eCount, "Files Count:"}, TLabelled{info.eDate, "Last Time Updated"},
          TLabelled{info.eLimit, "Files should not exceed:"}}) {
      QLabel* label = nullptr;
      for (QLabel* candidate : info.findChildren<QLabel*>())
        if (candidate->buddy() == l.field) label = candidate;
      ASSERT_NE(label, nullptr) << l.caption;
      EXPECT_EQ(label->text(), l.caption);
      EXPECT_LT(label->geometry().right(), l.field->geometry().left()) << l.caption;
    }

    EXPECT_EQ(info.gbCleanup->title(), "Index Cleanup");
    EXPECT_EQ(info.gbUpdate->title(), "Update/Create Index");
    struct TButton {
      QAbstractButton* button;
      QGroupBox* group;  // nullptr: outside both
      const char* caption;
      bool checked;
    };
    for (const TButton& b :
         {TButton{info.cbCell, info.gbCleanup, "Records with the same cell", true},
          TButton{info.cbDead, info.gbCleanup, "Dead links", false},
          TButton{info.bbClean, info.gbCleanup, "Clean", false},
          TButton{info.rbAllDrives, info.gbUpdate, "All Drives", true},
          TButton{info.rbFromFolder, info.gbUpdate, "From Folder", false},
          TButton{info.rbList, info.gbUpdate, "Using the List", false},
          TButton{info.sbBrowse, info.gbUpdate, "...", false},
          TButton{info.bbUpdate, info.gbUpdate, "Update", false},
          TButton{info.bbClear, nullptr, "Clear", false}}) {
      SCOPED_TRACE(b.caption);
      EXPECT_EQ(b.button->text(), b.caption);
      EXPECT_EQ(b.button->isChecked(), b.checked);
      EXPECT_TRUE(b.button->isVisible());
      for (QGroupBox* group : {info.gbCleanup, info.gbUpdate})
        EXPECT_EQ(group->isAncestorOf(b.button), group == b.group);
    }
    EXPECT_TRUE(info.rect().contains(info.bbClose->geometry()));
    EXPECT_TRUE(info.gbUpdate->isAncestorOf(info.eLimit));
    EXPECT_TRUE(info.gbUpdate->isAncestorOf(info.eDir));
    EXPECT_EQ(info.eLimit->text(), "50");
    EXPECT_EQ(info.eDir->text(), "");
    QLabel* megabytes = nullptr;
    for (QLabel* label : info.findChildren<QLabel*>())
      if (label->text() == "Mb") megabytes = label;
    ASSERT_NE(megabytes, nullptr);
    const QRect limit = info.eLimit->geometry();
    EXPECT_GT(megabytes->geometry().left(), limit.right());
    EXPECT_TRUE(megabytes->geometry().intersects(QRect(0, limit.top(), 10000, limit.height())));

    // The three sources exclude each other.
    Click(info.rbList);
    EXPECT_TRUE(info.rbList->isChecked());
    EXPECT_FALSE(info.rbAllDrives->isChecked());
    Click(info.rbFromFolder);
    EXPECT_FALSE(info.rbList->isChecked());

    // While the dialog is open no other process may change the index file.
    TFileLock other;
    EXPECT_EQ(other.TryAcquire(lockPath), TFileLock::Busy);
  });
  TFileLock other;
  EXPECT_EQ(other.TryAcquire(lockPath), TFileLock::Acquired);
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST_F(IndexInfoTest, CountAndDateShowTheIndexFileAsTheMenuLoadsIt) {
  struct TCase {
    const char* name;
    std::function<void(TCifIndex&)> fill;  // nullptr: no index.dat
    const char* count;
    const char* date;
  };
  const TCase cases[] = {
      {"no index file", nullptr, "0", NeverUpdated},
      {"never updated", [](TCifIndex&) {}, "0", NeverUpdated},
      {"plain files",
       [](TCifIndex& index) {
         AddRecord(index, nullptr, "/data/a.cif", MakeCell(10, 11, 12, 90, 90, 90));
         AddRecord(index, nullptr, "/data/b.cif", MakeCell(10, 11, 12, 90, 90, 90));
         index.LastUpdate = KnownDate();
       },
       "2", KnownDateText},
      {"archives count by their members",
       [](TCifIndex& index) {
         AddRecord(index, nullptr, "/data/a.cif", MakeCell(10, 11, 12, 90, 90, 90));
         TZipFile& zip = AddArchive(index, "/data/set.zip");
         for (const char* member : {"1.cif", "2.cif", "3.ins"})
           AddRecord(zip.Members, &zip, member, MakeCell(4, 4, 4, 90, 90, 90));
         AddArchive(index, "/data/empty.zip");
         index.LastUpdate = KnownDate() + 0.5;  // half a day later
       },
       "4", "08.07.2003 02:05:09"},
      {"only an archive without members",
       [](TCifIndex& index) { AddArchive(index, "/data/empty.zip"); }, "0", NeverUpdated},
  };
  Build();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(IndexPath());
    if (c.fill) {
      TCifIndex index;
      c.fill(index);
      index.Save(IndexPath());
    }
    WithTools([&](TdlgIndexInfo& info) {
      EXPECT_EQ(info.eCount->text(), c.count);
      EXPECT_EQ(info.eDate->text(), c.date);
    });
  }
}

TEST_F(IndexInfoTest, UpdateFromFolderIndexesTheFolderAndSavesTheIndex) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  const std::string folder = env.Root() + "structures/";
  const std::vector<std::string> keys =
      CopyInto(data, folder, {"shelx/thpp.ins", "cif/1000007.cif", "cif/Al.cif"});
  CopyInto(data, folder + "sub/", {"shelx/jkd77.res"});  // .res files are never indexed
  const std::vector<std::string> subKeys = CopyInto(data, folder + "sub/", {"cif/LaMnO3.cif"});
  Build();
  double before = 0, after = 0;
  WithTools([&](TdlgIndexInfo& info) {
    Click(info.rbFromFolder);
    info.eDir->setText(QString::fromStdString(folder));
    before = Now();
    Click(info.bbUpdate);
    after = Now();
    EXPECT_EQ(info.eCount->text(), "4");
    EXPECT_NE(info.eDate->text(), NeverUpdated);
  });
  EXPECT_EQ(CountCalls(frontEnd.ProgressCalls, "caption Searching Files..."), 1);
  EXPECT_EQ(CountCalls(frontEnd.ProgressCalls, "register"), 1);

  TCifIndex saved = SavedIndex();
  std::vector<std::string> names = FileNames(saved);
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = keys;
  expected.insert(expected.end(), subKeys.begin(), subKeys.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(saved.Zips.empty());
  EXPECT_GE(saved.LastUpdate, before - 1.0 / 86400);
  EXPECT_LE(saved.LastUpdate, after + 1.0 / 86400);
  // The date shown is the one saved, as the next opening shows it.
  WithTools([&](TdlgIndexInfo& info) {
    EXPECT_EQ(info.eCount->text(), "4");
    EXPECT_EQ(info.eDate->text(), QString::fromStdString(FormatDateTime(saved.LastUpdate)));
  });
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST_F(IndexInfoTest, CancelInTheProgressWindowOverTheDialogStopsTheUpdateAndKeepsWhatWasDone) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  // Real progress windows, over the modal dialog, and many real files: links to one
  // CIF file, each a file of its own to the update.
  TQtFrontEnd windows;
  const std::string folder = env.Root() + "many/";
  const std::string original = CopyInto(data, env.Root() + "one/", {"cif/Al.cif"})[0];
  constexpr int FileCount = 3000;
  for (int k = 0; k < FileCount; ++k) {
    const std::string sub = folder + std::to_string(k / 100) + "/";
    fs::create_directories(sub);
    fs::create_hard_link(original, sub + std::to_string(k) + ".cif");
  }
  Build();
  int cancelledAt = -1;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    TdlgProgress* progress = test::LiveProgressWindow();
    if (progress == nullptr || progress->windowTitle() != CaptionProcessingCif ||
        progress->pbBar->value() < 100)
      return;
    watch.stop();
    cancelledAt = progress->pbBar->value();
    test::ClickCancelThroughTheWindow(*progress);
  });
  WithTools([&](TdlgIndexInfo& info) {
    Click(info.rbFromFolder);
    info.eDir->setText(QString::fromStdString(folder));
    watch.start(0);
    Click(info.bbUpdate);
    watch.stop();
    ASSERT_GE(cancelledAt, 100) << "the update ended before Cancel could be pressed";
    // Cancel is seen at the next look at it, ten files on at most.
    const int count = info.eCount->text().toInt();
    EXPECT_GE(count, cancelledAt);
    EXPECT_LE(count, cancelledAt + UpdateCheckpoint);
    EXPECT_EQ(info.eDate->text(), NeverUpdated) << "a cancelled run sets no date";
    EXPECT_TRUE(info.isEnabled());
  });
  // What was done is saved.
  const TCifIndex saved = SavedIndex();
  EXPECT_GE(saved.RecordCount(), cancelledAt);
  EXPECT_LT(saved.RecordCount(), FileCount);
  EXPECT_EQ(saved.LastUpdate, 0);
}

TEST_F(IndexInfoTest, FromFolderTakesFoldersWhoseNamesAreNotUtf8ByteForByte) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  // Latin-1 names: the field shows them as PathText does, or as Qt's own conversion
  // does (U+FFFD for the byte), as a path pasted from another window would read.
  const std::string first = env.Root() + "M\xfcller/", second = env.Root() +
                                                                "Ma\xdf"
                                                                "e/";
  std::vector<std::string> keys = CopyInto(data, first, {"cif/Al.cif"});
  keys.push_back(CopyInto(data, second, {"cif/LaMnO3.cif"})[0]);
  Build();
  WithTools([&](TdlgIndexInfo& info) {
    Click(info.rbFromFolder);
    info.eDir->setText(PathText(first));
    Click(info.bbUpdate);
    EXPECT_EQ(info.eCount->text(), "1");
    EXPECT_EQ(PathBytes(info.eDir->text()), first);
    info.eDir->setText(QFile::decodeName(QByteArray::fromStdString(second)));
    Click(info.bbUpdate);
    EXPECT_EQ(info.eCount->text(), "2");
  });
  EXPECT_TRUE(frontEnd.Messages.empty()) << frontEnd.MessageTexts().front();
  std::vector<std::string> names = FileNames(SavedIndex());
  std::sort(names.begin(), names.end());
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(names, keys);
}

TEST_F(IndexInfoTest, UpdateTakesOnlyFilesBelowTheLimitTypedForEachPress) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  const std::string folder = env.Root() + "structures/";
  const std::string small = CopyInto(data, folder, {"cif/Al.cif"})[0];
  // A CIF of 1.5 MB: its cell comes first, a long comment after it.
  std::string text = test::ReadFile(data + "structures/cif/LaMnO3.cif");
  while (text.size() < 3 * BytesPerMegabyte / 2) text += "# padding beyond the cell\n";
  test::WriteFile(folder + "big.cif", text);
  const std::string big = PathKey(folder + "big.cif");

  struct TCase {
    const char* limit;
    std::vector<std::string> taken;
  };
  const TCase cases[] = {
      {"0", {}},
      {"Mb", {}},  // no number: 0
      {"-3", {}},  // a negative count takes nothing
      {"1", {small}},
      {" +2Mb", {small, big}},  // blanks, sign and digits; the rest is ignored
      {"50", {small, big}},
  };
  Build();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.limit);
    fs::remove(IndexPath());
    WithTools([&](TdlgIndexInfo& info) {
      Click(info.rbFromFolder);
      info.eDir->setText(QString::fromStdString(folder));
      info.eLimit->setText(c.limit);
      Click(info.bbUpdate);
      EXPECT_EQ(info.eCount->text(), QString::number(c.taken.size()));
    });
    std::vector<std::string> names = FileNames(SavedIndex());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = c.taken;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
  }

  // The limit is read again for every press.
  fs::remove(IndexPath());
  WithTools([&](TdlgIndexInfo& info) {
    Click(info.rbFromFolder);
    info.eDir->setText(QString::fromStdString(folder));
    info.eLimit->setText("0");
    Click(info.bbUpdate);
    EXPECT_EQ(info.eCount->text(), "0");
    info.eLimit->setText("50");
    Click(info.bbUpdate);
    EXPECT_EQ(info.eCount->text(), "2");
  });
}

TEST_F(IndexInfoTest, AnUpdateThatCannotBeSavedShowsTheDateOnDisk) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  const std::string folder = env.Root() + "structures/";
  CopyInto(data, folder, {"cif/1000007.cif"});
  WriteKnownIndex();
  Build();
  WithTools([&](TdlgIndexInfo& info) {
    Click(info.rbFromFolder);
    info.eDir->setText(QString::fromStdString(folder));
    // No file can be saved over a folder.
    fs::remove(IndexPath());
    fs::create_directory(IndexPath());
    test::TShownBox shown;
    test::WhenBoxShows(shown, QMessageBox::Ok);
    Click(info.bbUpdate);
    EXPECT_EQ(info.eCount->text(), "6");
    EXPECT_EQ(info.eDate->text(), KnownDateText);
    EXPECT_NE(shown.Text.toStdString().find(IndexPath()), std::string::npos)
        << shown.Text.toStdString();
  });
}

TEST_F(IndexInfoTest, UpdateFromFolderWithoutAFolderOnlyRefreshesAndSaves) {
  test::WriteFile(env.Root() + "plain-file", "not a folder");
  fs::create_directories(env.Root() + "empty");
  const char* folders[] = {"", "/nonexistent/karven/folder", nullptr, "empty"};
  WriteKnownIndex();
  Build();
  for (const char* folder : folders) {
    const bool empty = folder != nullptr && std::string(folder) == "empty";
    const std::string dir = folder == nullptr ? env.Root() + "plain-file"
                            : empty           ? env.Root() + "empty"
                                              : folder;
    SCOPED_TRACE(dir);
    frontEnd.Messages.clear();
    WithTools([&](TdlgIndexInfo& info) {
      Click(info.rbFromFolder);
      info.eDir->setText(QString::fromStdString(dir));
      info.eCount->setText("stale");
      info.eDate->setText("stale");
      fs::remove(IndexPath());  // so that the save shows
      Click(info.bbUpdate);
      EXPECT_EQ(info.eCount->text(), "5");
      EXPECT_EQ(info.eDate->text(), KnownDateText);
    });
    EXPECT_TRUE(frontEnd.ProgressCalls.empty());  // no update ran
    TCifIndex saved = SavedIndex();
    EXPECT_EQ(saved.RecordCount(), 5);
    EXPECT_EQ(saved.LastUpdate, KnownDate());
    EXPECT_EQ(FileNames(saved), (std::vector<std::string>{"/data/a.cif", "/data/b.ins"}));
    EXPECT_EQ(ArchiveNames(saved),
              (std::vector<std::string>{"/data/set.zip", "/data/nothing.zip"}));
    // Said, with the folder's name, instead of an update that found nothing.
    EXPECT_EQ(frontEnd.MessageTexts(),
              std::vector<std::string>{std::string(empty ? MsgFolderEmpty : MsgFolderNotFound) +
                                       "\n" + dir});
  }
}

TEST_F(IndexInfoTest, UpdateUsingTheListWalksEachSearchFolderThatExists) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  const std::string first = env.Root() + "first/", second = env.Root() + "second/";
  const std::string other = env.Root() + "other/";
  std::vector<std::string> expected = CopyInto(data, first, {"cif/Al.cif"});
  for (const std::string& key : CopyInto(data, second, {"shelx/thpp.ins", "cif/LaMnO3.cif"}))
    expected.push_back(key);
  CopyInto(data, other, {"cif/1000007.cif"});  // the folder typed for From Folder
  test::WriteFile(env.Home() + "cifs.ini",
                  test::SettingsFileBytes("CifsIni", {}, {first, env.Root() + "missing/", second}));
  Build();
  WithTools([&](TdlgIndexInfo& info) {
    info.eDir->setText(QString::fromStdString(other));
    Click(info.rbList);
    Click(info.bbUpdate);
    EXPECT_EQ(info.eCount->text(), "3");
  });
  EXPECT_EQ(CountCalls(frontEnd.ProgressCalls, "caption Searching Files..."), 2);
  std::vector<std::string> names = FileNames(SavedIndex());
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

TEST_F(IndexInfoTest, UpdateCountsArchiveMembersButNotTheArchives) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  if (!fs::exists(ProgramFolder() + UnzipToolName))
    GTEST_SKIP() << "the unzip tool is not built beside the tests";
  const std::string folder = env.Root() + "structures/";
  const std::string plain = CopyInto(data, folder, {"cif/Al.cif"})[0];
  const std::string archive = CopyInto(data, folder, {"zip/member-folders.zip"})[0];
  Build();
  WithTools([&](TdlgIndexInfo& info) {
    Click(info.rbFromFolder);
    info.eDir->setText(QString::fromStdString(folder));
    Click(info.bbUpdate);
    // Al.cif and the archive's two CIF members and its INS member; its .res and
    // README members are no structures of the index.
    EXPECT_EQ(info.eCount->text(), "4");
  });
  TCifIndex saved = SavedIndex();
  EXPECT_EQ(FileNames(saved), std::vector<std::string>{plain});
  ASSERT_EQ(ArchiveNames(saved), std::vector<std::string>{archive});
  std::vector<std::string> members = FileNames(saved.Zips[0]->Members);
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members,
            (std::vector<std::string>{"project/run1/final/1100772.cif",
                                      "project/run1/final/thpp.ins", "project/run2/2000507.cif"}));
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST_F(IndexInfoTest, CleanRunsTheCheckedCleanupsInOrderAndSaves) {
  // A vanished file and a present one with the same cell, a present one with another
  // cell; a present archive (whose member repeats that cell) and a vanished one.
  const std::string folder = env.Root() + "files/";
  for (const char* name : {"b.cif", "c.ins", "set.zip"}) test::WriteFile(folder + name, "x");
  const std::string gone = PathKey(env.Root() + "gone/a.cif");
  const std::string b = PathKey(folder + "b.cif"), c = PathKey(folder + "c.ins");
  const std::string zip = PathKey(folder + "set.zip");
  const std::string goneZip = PathKey(env.Root() + "gone/old.zip");
  const auto writeIndex = [&] {
    TCifIndex index;
    AddRecord(index, nullptr, gone, MakeCell(10, 10, 10, 90, 90, 90));
    AddRecord(index, nullptr, b, MakeCell(10, 10, 10, 90, 90, 90, LatticeI));
    AddRecord(index, nullptr, c, MakeCell(8, 9, 10, 90, 95, 90));
    TZipFile& present = AddArchive(index, zip);
    AddRecord(present.Members, &present, "1.cif", MakeCell(10, 10, 10, 90, 90, 90));
    AddRecord(present.Members, &present, "2.cif", MakeCell(10, 10, 10, 90, 90, 90));
    TZipFile& vanished = AddArchive(index, goneZip);
    AddRecord(vanished.Members, &vanished, "3.cif", MakeCell(7, 7, 7, 90, 90, 90));
    index.LastUpdate = KnownDate();
    index.Save(IndexPath());
  };

  struct TCase {
    bool sameCells, deadLinks;
    std::vector<std::string> files, zips;
    const char* count;
  };
  const TCase cases[] = {
      {false, false, {gone, b, c}, {zip, goneZip}, "6"},
      {true, false, {gone, c}, {zip, goneZip}, "5"},
      {false, true, {b, c}, {zip}, "4"},
      // The same cells go first: b gives way to the vanished record, which goes next.
      {true, true, {c}, {zip}, "3"},
  };
  Build();
  for (const TCase& t : cases) {
    SCOPED_TRACE(testing::Message()
                 << "same cells " << t.sameCells << ", dead links " << t.deadLinks);
    writeIndex();
    frontEnd.Messages.clear();
    frontEnd.ProgressCalls.clear();
    WithTools([&](TdlgIndexInfo& info) {
      EXPECT_EQ(info.eCount->text(), "6");
      info.cbCell->setChecked(t.sameCells);
      info.cbDead->setChecked(t.deadLinks);
      info.eCount->setText("stale");
      fs::remove(IndexPath());  // so that the save shows
      Click(info.bbClean);
      EXPECT_EQ(info.eCount->text(), t.count);
      EXPECT_EQ(info.eDate->text(), KnownDateText);
    });
    ASSERT_EQ(frontEnd.Messages.size(), 1u);
    EXPECT_EQ(frontEnd.Messages[0].Text, "Are you sure to clean up the index?");
    EXPECT_EQ(frontEnd.Messages[0].Caption, "Question");
    EXPECT_EQ(frontEnd.Messages[0].Icon, TMsgIcon::Question);
    EXPECT_EQ(frontEnd.Messages[0].Buttons, TMsgButtons::YesNo);
    EXPECT_EQ(CountCalls(frontEnd.ProgressCalls, "caption Cleaning the index..."),
              t.sameCells ? 1 : 0);
    EXPECT_EQ(CountCalls(frontEnd.ProgressCalls, "caption 1. Cleaning dead links in CIFS..."),
              t.deadLinks ? 1 : 0);
    TCifIndex saved = SavedIndex();
    EXPECT_EQ(FileNames(saved), t.files);
    EXPECT_EQ(ArchiveNames(saved), t.zips);
    EXPECT_EQ(saved.LastUpdate, KnownDate());
  }
}

TEST_F(IndexInfoTest, ClearEmptiesTheIndexFileAndKeepsTheDate) {
  WriteKnownIndex();
  Build();
  WithTools([&](TdlgIndexInfo& info) {
    EXPECT_EQ(info.eCount->text(), "5");
    Click(info.bbClear);
    EXPECT_EQ(info.eCount->text(), "0");
    EXPECT_EQ(info.eDate->text(), KnownDateText);
  });
  ASSERT_EQ(frontEnd.Messages.size(), 1u);
  EXPECT_EQ(frontEnd.Messages[0].Text, "Are you sure to clear the index?");
  EXPECT_EQ(frontEnd.Messages[0].Caption, "Question");
  EXPECT_EQ(frontEnd.Messages[0].Icon, TMsgIcon::Question);
  EXPECT_EQ(frontEnd.Messages[0].Buttons, TMsgButtons::YesNo);
  TCifIndex saved = SavedIndex();
  EXPECT_EQ(saved.RecordCount(), 0);
  EXPECT_TRUE(saved.Files.empty());
  EXPECT_TRUE(saved.Zips.empty());
  EXPECT_EQ(saved.LastUpdate, KnownDate());
  // A cell search over the cleared index finds nothing.
  window->eA->setText("10");
  window->eB->setText("11");
  window->eC->setText("12");
  for (QLineEdit* angle : {window->eAA, window->eAB, window->eAC}) angle->setText("90");
  Click(window->bbSearch);
  EXPECT_EQ(window->Results().RowCount(), 0);
}

TEST_F(IndexInfoTest, AnsweringNoChangesNothing) {
  struct TCase {
    const char* question;
    QPushButton* TdlgIndexInfo::*button;
    const char* countAfter;  // Clear refreshes the fields whatever the answer
  };
  const TCase cases[] = {
      {"Are you sure to clean up the index?", &TdlgIndexInfo::bbClean, "stale"},
      {"Are you sure to clear the index?", &TdlgIndexInfo::bbClear, "5"},
  };
  Build();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.question);
    WriteKnownIndex();
    frontEnd.Messages.clear();
    frontEnd.Answers = {TMsgResult::No};
    WithTools([&](TdlgIndexInfo& info) {
      info.cbDead->setChecked(true);  // everything in the index is gone from the disk
      info.eCount->setText("stale");
      fs::remove(IndexPath());
      Click(info.*c.button);
      EXPECT_EQ(info.eCount->text(), c.countAfter);
      EXPECT_EQ(info.eDate->text(), KnownDateText);
      EXPECT_EQ(window->Workspace().CellIndex.RecordCount(), 5);
      EXPECT_FALSE(fs::exists(IndexPath()));  // nothing saved
    });
    EXPECT_EQ(frontEnd.MessageTexts(), std::vector<std::string>{c.question});
    EXPECT_TRUE(frontEnd.ProgressCalls.empty());
  }
}

TEST_F(IndexInfoTest, EnterInAFreshDialogClosesItAndRemovesNothing) {
  Build();
  WriteKnownIndex();
  frontEnd.Messages.clear();
  frontEnd.Answers = {TMsgResult::Yes, TMsgResult::Yes};
  bool shown = false;
  test::WhenModalShows([&](QWidget* modal) {
    auto* info = qobject_cast<TdlgIndexInfo*>(modal);
    ASSERT_NE(info, nullptr);
    shown = true;
    for (QPushButton* button : {info->bbClean, info->bbUpdate, info->bbClear}) {
      EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
      EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
    }
    EXPECT_TRUE(info->bbClose->isDefault());
    // Enter, Enter: wherever the focus is, the first closes the dialog.
    QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : info;
    QTest::keyClick(focused, Qt::Key_Return);
    if (info->isVisible()) QTest::keyClick(info, Qt::Key_Return);
    EXPECT_FALSE(info->isVisible());
  });
  window->miInfo->trigger();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(frontEnd.Messages.empty());
  EXPECT_EQ(SavedIndex().RecordCount(), 5);
}

// The update's source, folder and limit stay as the user left them, at the next
// opening and at the next start, in the program's own settings, not in cifs.ini.
TEST_F(IndexInfoTest, TheUpdateChoicesAreAsLeftAtTheNextOpeningAndTheNextStart) {
  Build();
  WithTools([](TdlgIndexInfo& info) {
    EXPECT_TRUE(info.rbAllDrives->isChecked());
    EXPECT_EQ(info.eDir->text(), "");
    EXPECT_EQ(info.eLimit->text(), "50");
    info.rbFromFolder->setChecked(true);
    info.eDir->setText("/data/structures");
    info.eLimit->setText("7");
  });
  WithTools([](TdlgIndexInfo& info) {
    EXPECT_TRUE(info.rbFromFolder->isChecked());
    EXPECT_EQ(info.eDir->text(), "/data/structures");
    info.rbList->setChecked(true);
  });
  molDraw.reset();
  window.reset();
  Build();
  WithTools([](TdlgIndexInfo& info) {
    EXPECT_TRUE(info.rbList->isChecked());
    EXPECT_FALSE(info.rbAllDrives->isChecked());
    EXPECT_EQ(info.eDir->text(), "/data/structures");
    EXPECT_EQ(info.eLimit->text(), "7");
  });
  const std::string settings = env.Home() + "cifs.ini";
  EXPECT_EQ(test::ReadFileIfThere(settings).find("/data/structures"), std::string::npos);
}

TEST_F(IndexInfoTest, BrowseStartsAtTheTypedFolderAndPutsTheChosenOneIntoEDir) {
  const std::string start = env.Root() + "start", chosen = env.Root() + "chosen";
  fs::create_directories(start);
  fs::create_directories(chosen);
  Build();
  WithTools([&](TdlgIndexInfo& info) {
    info.eDir->setText(QString::fromStdString(start));
    bool seen = false;
    test::WhenModalShows([&](QWidget* modal) {
      auto* chooser = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(chooser, nullptr);
      seen = true;
      EXPECT_EQ(chooser->parentWidget(), &info);
      EXPECT_TRUE(chooser->testOption(QFileDialog::DontUseNativeDialog));
      EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
      EXPECT_EQ(chooser->directory().absolutePath().toStdString(), start);
      chooser->setDirectory(QString::fromStdString(chosen));
      static_cast<QDialog*>(chooser)->accept();  // QFileDialog hides it
    });
    Click(info.sbBrowse);
    EXPECT_TRUE(seen);
    EXPECT_EQ(info.eDir->text().toStdString(), chosen);

    // A folder that does not exist is no start; cancelling keeps the text.
    const std::string missing = env.Root() + "missing";
    info.eDir->setText(QString::fromStdString(missing));
    seen = false;
    test::WhenModalShows([&](QWidget* modal) {
      auto* chooser = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(chooser, nullptr);
      seen = true;
      EXPECT_NE(chooser->directory().absolutePath().toStdString(), missing);
      chooser->reject();
    });
    Click(info.sbBrowse);
    EXPECT_TRUE(seen);
    EXPECT_EQ(info.eDir->text().toStdString(), missing);
  });
}

TEST_F(IndexInfoTest, ClosingEmptiesTheResultListAndDisablesXp) {
  TCifIndex index;
  AddRecord(index, nullptr, "/data/cubic.cif", MakeCell(10, 10, 10, 90, 90, 90)).ComputeNiggli();
  index.Save(IndexPath());
  env.Set("SXTL", "/opt/xp/bin/xp");
  Build();
  for (QLineEdit* length : {window->eA, window->eB, window->eC}) length->setText("10");
  for (QLineEdit* angle : {window->eAA, window->eAB, window->eAC}) angle->setText("90");
  Click(window->bbSearch);
  ASSERT_EQ(window->Results().RowCount(), 1);
  window->sbView->setEnabled(true);  // as after opening the hit
  WithTools([&](TdlgIndexInfo& info) {
    // The rows went before the index was emptied and loaded again.
    EXPECT_EQ(window->Results().RowCount(), 0);
    EXPECT_EQ(info.eCount->text(), "1");
  });
  EXPECT_EQ(window->Results().RowCount(), 0);
  EXPECT_EQ(window->lvList->model()->rowCount(), 0);
  EXPECT_FALSE(window->sbView->isEnabled());
}

// The "/update" argument at start-up.
class CommandLineUpdateTest : public IndexInfoTest {};

TEST_F(CommandLineUpdateTest, OnlyASingleSlashUpdateInAnyLetterCaseRunsIt) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  const std::string folder = env.Root() + "structures/";
  std::vector<std::string> keys =
      CopyInto(data, folder, {"cif/Al.cif", "cif/1000007.cif", "shelx/thpp.ins"});
  std::sort(keys.begin(), keys.end());
  test::WriteFile(env.Home() + "cifs.ini", test::SettingsFileBytes("CifsIni", {}, {folder}));

  struct TCase {
    std::vector<std::string> arguments;
    bool runs;
  };
  const TCase cases[] = {
      {{"/UPDATE"}, true},
      {{"/update"}, true},
      {{"/Update"}, true},
      {{}, false},
      {{"-update"}, false},
      {{"update"}, false},
      {{"/update", "/update"}, false},
      {{"/update", "x"}, false},
      {{"/updates"}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    fs::remove(IndexPath());
    frontEnd.Messages.clear();
    Build(c.arguments);
    if (c.runs) {
      ASSERT_EQ(frontEnd.Messages.size(), 1u);
      EXPECT_EQ(frontEnd.Messages[0].Text, "CMD update is complete and the index is saved.");
      EXPECT_EQ(frontEnd.Messages[0].Caption, "CIFS");
      EXPECT_EQ(frontEnd.Messages[0].Icon, TMsgIcon::Information);
      EXPECT_EQ(frontEnd.Messages[0].Buttons, TMsgButtons::Ok);
      std::vector<std::string> names = FileNames(SavedIndex());
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, keys);
    } else {
      EXPECT_TRUE(frontEnd.Messages.empty());
      EXPECT_FALSE(fs::exists(IndexPath()));
    }
    window.reset();
  }
}

TEST_F(CommandLineUpdateTest, WithoutAnExistingSearchFolderTheIndexIsStillSaved) {
  struct TCase {
    const char* name;
    std::vector<std::string> searchFolders;
    bool indexBefore;
  };
  const TCase cases[] = {
      {"no folders, no index", {}, false},
      {"missing folder, no index", {"/nonexistent/karven/a"}, false},
      {"missing folders, an index", {"/nonexistent/karven/a", "/nonexistent/karven/b"}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(IndexPath());
    if (c.indexBefore) WriteKnownIndex();
    test::WriteFile(env.Home() + "cifs.ini",
                    test::SettingsFileBytes("CifsIni", {}, c.searchFolders));
    frontEnd.Messages.clear();
    Build({"/update"});
    ASSERT_EQ(frontEnd.Messages.size(), 1u);
    EXPECT_EQ(frontEnd.Messages[0].Text, "CMD update is not complete.");
    EXPECT_EQ(frontEnd.Messages[0].Caption, "CIFS");
    EXPECT_EQ(frontEnd.Messages[0].Icon, TMsgIcon::Information);
    TCifIndex saved = SavedIndex();
    EXPECT_EQ(saved.RecordCount(), c.indexBefore ? 5 : 0);
    EXPECT_EQ(saved.LastUpdate, c.indexBefore ? KnownDate() : 0.0);
    window.reset();
  }
}

TEST_F(CommandLineUpdateTest, ForeignSettingsFileEndsStartUpBeforeIt) {
  const std::string folder = env.Root() + "structures/";
  test::WriteFile(folder + "x.ins", "TITL x\nCELL 0.71073 10 11 12 90 90 90\nLATT 1\nEND\n");
  test::WriteFile(env.Home() + "cifs.ini", test::SettingsFileBytes("cifsini", {}, {folder}));
  Build({"/update"});
  EXPECT_TRUE(frontEnd.Messages.empty());
  EXPECT_FALSE(fs::exists(IndexPath()));
}

}  // namespace
}  // namespace karven
