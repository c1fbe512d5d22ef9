// Writing files below the target folder without ever following a symlink found inside it:
// folders are opened one segment at a time relative to the one above (O_NOFOLLOW), and each
// file is written under a temporary name and renamed into place.
#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace karven::pkunzip {

// The target folder, or a folder or file below it, cannot be made or written.
class TFolderFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The start of the temporary names: ".pkunzip-" and 12 hex digits.
inline constexpr const char* TemporaryNamePrefix = ".pkunzip-";

// A new file being written beside the one it replaces, under a unique temporary name; it
// takes its own name only in Commit, so a member that fails leaves nothing under that name.
// The file is flock'ed while it is written; one that a killed run left is not.
class TReplacement {
 public:
  // Takes over the open descriptor `folder` and creates the temporary file in it.
  TReplacement(int folder, std::string name);
  // Removes the temporary file unless it was committed.
  ~TReplacement();
  TReplacement(const TReplacement&) = delete;
  TReplacement& operator=(const TReplacement&) = delete;

  void Write(const char* data, size_t size);
  // Gives the file `time` as its modification time, when there is one, and renames it over
  // its own name: whatever was there (a file, or a symlink, which is not followed) goes.
  void Commit(std::optional<std::time_t> time);

 private:
  int FFolder = -1;
  int FFile = -1;
  std::string FName, FTemporaryName;
  bool FCommitted = false;
};

class TTargetFolder {
 public:
  // Opens the folder at `path`, creating it when it is missing (its parent must exist).
  // The path itself may lead through symlinks: it is the caller's choice.
  explicit TTargetFolder(const std::string& path);
  ~TTargetFolder();
  TTargetFolder(const TTargetFolder&) = delete;
  TTargetFolder& operator=(const TTargetFolder&) = delete;

  // Starts the file `name` (a member name that NameRefusal passed, with '/' separators),
  // creating the folders on its way. Empty and "." segments are skipped.
  std::unique_ptr<TReplacement> Begin(const std::string& name) const;

 private:
  int FRoot = -1;
};

}  // namespace karven::pkunzip
