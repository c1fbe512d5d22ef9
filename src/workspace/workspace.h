// TWorkspace: the state of a running KARVEN that is not about windows, and the
// start-up steps that touch no window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "indexing/read_options.h"
#include "indexing/zips.h"
#include "platform/folders.h"
#include "storage/ciffile.h"

namespace karven {

// Header and version of cifs.ini.
inline constexpr const char* SettingsHeader = "CifsIni";
inline constexpr std::int16_t SettingsVersion = 1;

enum class TSettingsRead {
  Missing,  // no cifs.ini: the lists stay empty
  Foreign,  // another header: the lists stay empty and start-up ends here
  Read      // the lists were read
};

// How ReadSettingsForEdit found cifs.ini.
enum class TSettingsCheck {
  Missing,  // no cifs.ini: the lists are empty
  Read,     // the lists were read, and writing them back gives the same bytes
  Foreign,  // another header: some other program's file
  Damaged   // the header, then bytes that are not the settings' layout (cut short,
            // other version, trailing bytes, a string holding a zero byte)
};

// The rules of the Preferences lists, shared by the dialog and `karven-cli config`.
inline constexpr const char* MsgPathListed = "The path is already in the list.";
inline constexpr const char* MsgFileListed = "The file is already in the list.";
inline constexpr const char* MsgPathNotListed = "The path is not in the list.";
inline constexpr const char* MsgFileNotListed = "The file is not in the list.";
inline constexpr const char* MsgFolderNotFound = "The folder does not exist.";
inline constexpr const char* MsgFileNotFound = "The file does not exist.";
inline constexpr const char* MsgIndexPathKept =
    "The home folder's index file is always listed: it was put back at the end.";
inline constexpr const char* MsgWaitingForSettings =
    "waiting for another KARVEN process to release the settings";
inline constexpr const char* SettingsLockSuffix = ".lock";
inline constexpr const char* MsgSettingsDamaged =
    "The settings file is damaged; only the entries read whole are used: ";
inline constexpr const char* MsgSettingsNotAFile =
    "The settings file is not a regular file; it is passed over as if missing: ";

// The entry a chosen search folder gets: the name as chosen (an update walks it by
// this name, and a folder reached through a link keeps the link's name), made
// absolute against the working folder, without trailing '/'. "" for "".
std::string SearchFolderEntry(const std::string& chosen);
// The entry a chosen index file gets: its key (PathKey), the name the indexes know it
// by, so that one file reached through two paths is listed once.
std::string IndexFileEntry(const std::string& chosen);
// True when an entry equals `entry` byte for byte (Linux names are case-sensitive).
bool IsListed(const std::vector<std::string>& list, const std::string& entry);

// What MoveOldHome did; Message says it in a line for the user.
struct THomeMove {
  bool Moved = false;   // the old files are in the new home now (moved, or copied)
  bool Failed = false;  // nothing changed: the old files stay where they were
  std::string Message;
};

class TWorkspace {
 public:
  // Program and home folders, the three file paths and the temporary folder's
  // path (nothing is created yet); both lists empty.
  explicit TWorkspace(const std::string& programFolder = karven::ProgramFolder());

  // Reads "SXTL". When set, adds the XP viewer's folder to PATH and returns true;
  // when empty or unset returns false (the XP button stays hidden).
  bool SetUpXpViewer();

  // Makes the temporary folder ready; shows "Cannot create the tmp folder!" (and the
  // folder on a second line) when
  // it can be neither made nor used, and goes on.
  bool SetUpTempFolder();

  // Reads cifs.ini into the two lists (appending). With `writeBack`, a file that was
  // read is saved back byte for byte unchanged, and a failure to do so is harmless.
  // A file that exists but cannot be read raises EFileOpenError; one that is no
  // regular file (a folder) counts as Missing, with MsgSettingsNotAFile shown as an
  // error and nothing written back over it. A file whose reading
  // met damage gives the entries read whole (one the damage broke into is left out),
  // MsgSettingsDamaged is logged, and the next WriteSettings first keeps the file
  // aside (KeepDamagedFile); with `writeBack` that write follows at once.
  TSettingsRead ReadSettings(bool writeBack);

  // Reads cifs.ini for an edit, replacing both lists; nothing is shown. Only a file
  // that WriteSettings would write byte for byte from what was read counts as Read,
  // so that an edit never loses or changes what it did not touch. A file that exists
  // but cannot be read raises EFileOpenError; one that is no regular file (a folder)
  // is Foreign, since an edit could not replace it.
  TSettingsCheck ReadSettingsForEdit();

  // Appends the index path to the index files unless an entry equals it exactly.
  void EnsureIndexPathListed();

  // Earlier versions kept cifs.ini, index.dat and cindex.dat in the program folder
  // whenever it was writable (a build tree, say). With the default home, the first
  // start moves those found there into the home, all or none, and only while the home
  // holds none of them yet; from a read-only program folder they are copied.
  // cifs.ini's entry of the old index path becomes the new one. The lists stay empty.
  THomeMove MoveOldHome();

  // The start-up of the settings: the home and temporary folders, cifs.ini (written
  // back) and the index path. False when cifs.ini was foreign, so nothing more may run.
  bool StartUp();

  // The end of the Preferences protocol: with OK the dialog's lists replace the
  // settings; in every case the index path is put back and cifs.ini is written.
  void ClosePreferences(bool accepted, const std::vector<std::string>& searchFolders,
                        const std::vector<std::string>& indexFiles);

  // Writes cifs.ini from the two lists (EFileCreateError on failure); the new file
  // replaces the old one whole or not at all.
  void WriteSettings() const;

  std::string ProgramFolder;  // with trailing '/'
  std::string HomeFolder;     // with trailing '/'
  std::string TempFolder;     // with trailing '/'
  std::string IndexPath;      // HomeFolder + "index.dat"
  std::string SettingsPath;   // HomeFolder + "cifs.ini"
  std::string ConIndexPath;   // HomeFolder + "cindex.dat"

  std::vector<std::string> IndexFiles;     // cell index files a search reads, in order
  std::vector<std::string> SearchFolders;  // folders an update walks, in order
  std::string CurrentFile;                 // the file last opened for viewing
  // What updates read beyond the classic rules; each front end sets it from its own
  // choices (the remembered Preferences boxes, the command line's switches).
  TReadOptions ReadOptions;

  // Every archive record of the cell index refers to this one shell, so it is
  // declared first and outlives the index.
  TZipShell ZipShell;
  TCifIndex CellIndex{&ZipShell};  // empty at start

 private:
  // cifs.ini as last read met damage: the next write keeps it aside first.
  mutable bool FSettingsDamaged = false;
};

}  // namespace karven
