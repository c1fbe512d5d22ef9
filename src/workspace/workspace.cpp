// TWorkspace: folders, paths, cifs.ini and the window-free start-up steps.
#include "workspace/workspace.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/frontend.h"
#include "platform/search_path.h"
#include "storage/stream.h"

namespace karven {

TWorkspace::TWorkspace(const std::string& programFolder)
    : ProgramFolder(IncludeTrailingSlash(programFolder)),
      HomeFolder(karven::HomeFolder(ProgramFolder)),
      TempFolder(TempFolderPath()),
      IndexPath(HomeFolder + "index.dat"),
      SettingsPath(HomeFolder + "cifs.ini"),
      ConIndexPath(HomeFolder + "cindex.dat") {
  // The unzip tool lies beside the programs; its list file and copies go to the
  // temporary folder.
  ZipShell.ToolFolder = ProgramFolder;
  ZipShell.SetWorkingFolder(TempFolder);
}

bool TWorkspace::SetUpXpViewer() {
  std::string sxtl = GetEnv("SXTL");
  if (sxtl.empty()) return false;
  AddXpFolderToPath(XpFolderFromSxtl(sxtl));
  return true;
}

bool TWorkspace::SetUpTempFolder() {
  if (PrepareTempFolder(TempFolder)) return true;
  ShowErrorNoIcon("Cannot create the tmp folder!");
  return false;
}

TSettingsRead TWorkspace::ReadSettings(bool writeBack) {
  struct stat info {};
  if (::stat(SettingsPath.c_str(), &info) != 0) return TSettingsRead::Missing;
  TIniStream stream;
  stream.LoadFromFile(SettingsPath);
  std::string header;
  stream.ReadString(header);
  if (header != SettingsHeader) return TSettingsRead::Foreign;
  std::int16_t version = 0;
  stream.ReadShort(version);  // not checked: every version so far has this layout
  stream.ReadStrings(IndexFiles);
  stream.ReadStrings(SearchFolders);
  if (writeBack) {
    try {
      stream.SaveToFile(SettingsPath);
    } catch (const EFileCreateError&) {
      // The file is unchanged by this write, so a read-only home loses nothing.
    }
  }
  return TSettingsRead::Read;
}

void TWorkspace::EnsureIndexPathListed() {
  if (std::find(IndexFiles.begin(), IndexFiles.end(), IndexPath) == IndexFiles.end())
    IndexFiles.push_back(IndexPath);
}

bool TWorkspace::StartUp() {
  // A home folder that cannot be made shows up when a file in it is saved.
  std::error_code error;
  std::filesystem::create_directories(HomeFolder, error);
  SetUpTempFolder();
  if (ReadSettings(true) == TSettingsRead::Foreign) return false;
  EnsureIndexPathListed();
  return true;
}

void TWorkspace::ClosePreferences(bool accepted, const std::vector<std::string>& searchFolders,
                                  const std::vector<std::string>& indexFiles) {
  if (accepted) {
    SearchFolders = searchFolders;
    IndexFiles = indexFiles;
  }
  EnsureIndexPathListed();
  WriteSettings();
}

void TWorkspace::WriteSettings() const {
  TIniStream stream;
  stream.WriteString(SettingsHeader);
  stream.WriteShort(SettingsVersion);
  stream.WriteStrings(IndexFiles);
  stream.WriteStrings(SearchFolders);
  stream.SaveToFile(SettingsPath);
}

}  // namespace karven
