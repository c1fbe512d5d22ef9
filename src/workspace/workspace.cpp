// TWorkspace: folders, paths, cifs.ini and the window-free start-up steps.
#include "workspace/workspace.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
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

namespace {

// The bytes of cifs.ini for these lists.
void WriteSettingsTo(TIniStream& stream, const std::vector<std::string>& indexFiles,
                     const std::vector<std::string>& searchFolders) {
  stream.WriteString(SettingsHeader);
  stream.WriteShort(SettingsVersion);
  stream.WriteStrings(indexFiles);
  stream.WriteStrings(searchFolders);
}

// A strict reader of the settings' layout over raw bytes: false at the first value
// the bytes cannot hold, where TIniStream would show its end-of-data box.
class TStrictReader {
 public:
  explicit TStrictReader(std::string_view bytes) : FBytes(bytes) {}
  bool Int(std::int32_t& value) { return Raw(&value, 4); }
  bool Short(std::int16_t& value) { return Raw(&value, 2); }
  bool String(std::string& text) {
    std::int32_t length = 0;
    if (!Int(length) || length < 0 || static_cast<std::size_t>(length) > FBytes.size() - FAt)
      return false;
    text.assign(FBytes.substr(FAt, static_cast<std::size_t>(length)));
    FAt += static_cast<std::size_t>(length);
    // The program's own reader would cut the text at a zero byte.
    return text.find('\0') == std::string::npos;
  }
  bool Strings(std::vector<std::string>& lines) {
    std::int32_t count = 0;
    if (!Int(count) || count < 0) return false;
    for (std::int32_t i = 0; i < count; ++i) {
      std::string line;
      if (!String(line)) return false;
      lines.push_back(std::move(line));
    }
    return true;
  }

 private:
  bool Raw(void* value, std::size_t size) {
    if (FBytes.size() - FAt < size) return false;
    std::memcpy(value, FBytes.data() + FAt, size);
    FAt += size;
    return true;
  }
  std::string_view FBytes;
  std::size_t FAt = 0;
};

}  // namespace

std::string SearchFolderEntry(const std::string& chosen) {
  if (chosen.empty()) return "";
  std::string folder = chosen;
  if (folder[0] != '/') {
    // Relative to the working folder, with no "./" left in front.
    while (folder.compare(0, 2, "./") == 0) folder.erase(0, 2);
    std::error_code error;
    const std::string here = std::filesystem::current_path(error).native();
    folder = folder == "." || folder.empty() ? here : IncludeTrailingSlash(here) + folder;
  }
  return ExcludeTrailingSlash(folder);
}

std::string IndexFileEntry(const std::string& chosen) { return PathKey(chosen); }

bool IsListed(const std::vector<std::string>& list, const std::string& entry) {
  return std::find(list.begin(), list.end(), entry) != list.end();
}

bool TWorkspace::SetUpXpViewer() {
  std::string sxtl = GetEnv("SXTL");
  if (sxtl.empty()) return false;
  AddXpFolderToPath(XpFolderFromSxtl(sxtl));
  return true;
}

bool TWorkspace::SetUpTempFolder() {
  if (PrepareTempFolder(TempFolder)) return true;
  ShowErrorNoIcon("Cannot create the tmp folder!\n" + TempFolder);
  return false;
}

TSettingsRead TWorkspace::ReadSettings(bool writeBack) {
  struct stat info {};
  if (::stat(SettingsPath.c_str(), &info) != 0) return TSettingsRead::Missing;
  // A box, as the lists of the window and of an update are then empty: a folder
  // made by mistake under the settings file's name must not pass unseen.
  if (!S_ISREG(info.st_mode)) {
    ShowError(MsgSettingsNotAFile + SettingsPath);
    return TSettingsRead::Missing;
  }
  TIniStream stream;
  stream.LoadFromFile(SettingsPath);
  std::string header;
  stream.ReadString(header);
  if (header != SettingsHeader) return TSettingsRead::Foreign;
  std::int16_t version = 0;
  stream.ReadShort(version);  // not checked: every version so far has this layout
  stream.ReadStrings(IndexFiles);
  stream.ReadStrings(SearchFolders);
  if (stream.Damaged()) {
    // The entries read whole are kept; the next write keeps the damaged file aside
    // first, and with `writeBack` that write is now.
    FSettingsDamaged = true;
    FrontEnd().Notice(MsgSettingsDamaged + SettingsPath);
    if (writeBack) {
      try {
        WriteSettings();
      } catch (const EFileCreateError&) {
        // Left as it is: the next write tries again.
      }
    }
    return TSettingsRead::Read;
  }
  if (writeBack) {
    try {
      stream.SaveToFile(SettingsPath);
    } catch (const EFileCreateError&) {
      // The file is unchanged by this write, so a read-only home loses nothing.
    }
  }
  return TSettingsRead::Read;
}

TSettingsCheck TWorkspace::ReadSettingsForEdit() {
  IndexFiles.clear();
  SearchFolders.clear();
  struct stat info {};
  if (::stat(SettingsPath.c_str(), &info) != 0) return TSettingsCheck::Missing;
  if (!S_ISREG(info.st_mode)) return TSettingsCheck::Foreign;
  const std::string bytes = LoadFileBytes(SettingsPath);
  TStrictReader reader(bytes);
  std::string header;
  if (!reader.String(header) || header != SettingsHeader) return TSettingsCheck::Foreign;
  std::int16_t version = 0;
  std::vector<std::string> indexFiles, searchFolders;
  bool read = reader.Short(version) && reader.Strings(indexFiles) && reader.Strings(searchFolders);
  if (read) {
    TIniStream again;
    WriteSettingsTo(again, indexFiles, searchFolders);
    read = again.Bytes() == bytes;
  }
  if (!read) return TSettingsCheck::Damaged;
  IndexFiles = std::move(indexFiles);
  SearchFolders = std::move(searchFolders);
  return TSettingsCheck::Read;
}

void TWorkspace::EnsureIndexPathListed() {
  if (!IsListed(IndexFiles, IndexPath)) IndexFiles.push_back(IndexPath);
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
  if (FSettingsDamaged) {
    if (!KeepDamagedFileLogged(SettingsPath))
      throw EFileCreateError(SettingsPath, "the damaged file could not be kept aside");
    FSettingsDamaged = false;
  }
  TIniStream stream;
  WriteSettingsTo(stream, IndexFiles, SearchFolders);
  stream.SaveToFile(SettingsPath);
}

}  // namespace karven
