// TdlgIndexInfo: the Tools dialog, which shows, cleans, clears and updates the cell index.
#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace karven {

class TCellIndexSession;
class TWorkspace;

class TdlgIndexInfo : public QDialog {
  Q_OBJECT

 public:
  // `session` has opened the workspace's cell index and holds its lock while the
  // dialog is open; every button that changes the index saves it through it.
  // The update's source, folder and size limit are as the dialog was last left, in
  // this run or an earlier one.
  TdlgIndexInfo(QWidget* owner, TWorkspace& workspace, TCellIndexSession& session);
  // Remembers the update's source, folder and size limit for the next opening.
  ~TdlgIndexInfo() override;

  QLineEdit *eCount, *eDate;
  QGroupBox* gbCleanup;
  QCheckBox *cbCell, *cbDead;
  QPushButton* bbClean;
  QGroupBox* gbUpdate;
  QRadioButton *rbAllDrives, *rbFromFolder, *rbList;
  QLineEdit *eLimit, *eDir;
  QToolButton* sbBrowse;
  QPushButton *bbUpdate, *bbClear, *bbClose;

 public slots:
  void sbBrowseClick();
  void bbCleanClick();
  void bbUpdateClick();
  void bbClearClick();

 private:
  // Number of records, archive members counted and archives not.
  void ShowCount();
  // The index's LastUpdate as "dd.mm.yyyy hh:nn:ss".
  void ShowDate();
  void ShowDate(double date);
  QGroupBox* CreateCleanupGroup();
  QGroupBox* CreateUpdateGroup();
  void RestoreUpdateChoices();

  TWorkspace& FWorkspace;
  TCellIndexSession& FSession;
};

}  // namespace karven
