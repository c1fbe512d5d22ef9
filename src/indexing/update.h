// The index update: walks folders for INS, CIF and ZIP files and brings the cell
// index in line with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "indexing/read_options.h"
#include "platform/frontend.h"

namespace karven {

class TCifIndex;

inline constexpr std::int64_t BytesPerMegabyte = 1048576;
// The limit of the command-line update and the Tools dialog's default: 50 MB.
inline constexpr std::int64_t DefaultLimitMegabytes = 50;
// Megabytes to bytes in 64 bits, so that 2,048 MB and more stay positive; negative
// counts give 0 and huge ones the largest limit.
std::int64_t SizeLimitFromMegabytes(std::int64_t megabytes);

inline constexpr const char* CaptionSearchingFiles = "Searching Files...";
inline constexpr const char* CaptionProcessingIns = "Processing Ins files...";
inline constexpr const char* CaptionProcessingCif = "Processing Cif files...";
inline constexpr const char* CaptionProcessingZip = "Processing Zip files...";
inline constexpr const char* MsgFileUpdated = "The file has been updated: ";
inline constexpr const char* MsgOldDate = "The old date is: ";
inline constexpr const char* MsgNewDate = "The new date is: ";
inline constexpr const char* MsgCannotProcessZip = "Cannot process zip file!";
// Logged for a folder or file whose path is longer than the system lets a program open.
inline constexpr const char* MsgPathTooLong = "The path is too long to be read: ";
// Plain files between two looks at the progress window and Cancel.
inline constexpr std::int64_t UpdateCheckpoint = 10;

// What one update did with the files it found, one count per file (an archive counts
// as one file), and how many messages about single files it logged.
struct TUpdateCounts {
  std::int64_t Added = 0;       // files the index did not know, now recorded
  std::int64_t Changed = 0;     // recorded files with a new stamp, read again
  std::int64_t Removed = 0;     // recorded files with a new stamp that give no cell now
  std::int64_t Skipped = 0;     // new files that give no cell, and files over the size limit
  std::int64_t Unreadable = 0;  // files that could not be read (or listed); records kept
  std::int64_t Unchanged = 0;   // recorded files with the same stamp, left alone
  std::int64_t Messages = 0;    // lines about single files in the log (TFileMessages)

  TUpdateCounts& operator+=(const TUpdateCounts& other);
};

inline constexpr const char* MsgUpdateSummary = "Update summary (files): ";
inline constexpr const char* MsgUpdateCancelledSummary = "Update cancelled; so far (files): ";
// The log's last line after an update: "Update summary (files): 3 added, 1 changed,
// 0 removed, 2 skipped, 1 unreadable, 40 unchanged; messages about single files: 2"
// (the second prefix when it was cancelled).
std::string UpdateSummary(const TUpdateCounts& counts, bool cancelled);
// The counts of that line: "3 added, 1 changed, ...; messages about single files: 2".
std::string UpdateCountsText(const TUpdateCounts& counts);

// Updates `index` from the files below `folder`, or on every mounted disk when
// `allDrives` is set: new files are added, files whose stamp changed are read again,
// the rest is left alone. Files of `sizeLimit` bytes or more are not taken. The
// archives go through the index's zip shell. Records of vanished files stay; nothing
// is saved. Returns false when the run was cancelled. `options` add what the classic
// rules leave out: CIFs that only a full parser reads, .res files, tar archives.
// The log pane is emptied first and ends with the UpdateSummary line, also after a
// Cancel; the boxes about single files (a cell that cannot be reduced) are log lines
// naming the file meanwhile. `counts`, when given, receives what the summary says.
bool UpdateIndex(TCifIndex& index, bool allDrives, const std::string& folder, TWindowHandle owner,
                 std::int64_t sizeLimit, const TReadOptions& options = TReadOptions(),
                 TUpdateCounts* counts = nullptr);

// Collects into the lists given (nullptr: not collected) the INS, CIF and ZIP files
// below `folder` smaller than `sizeLimit`: a folder's own files first, then its
// subfolders depth first. Hidden files and folders, symlinked folders, the
// temporary folder `tempFolder` and folders that cannot be entered are passed over;
// with `oneFileSystem` no other file system is entered. With a progress window each
// subfolder shows as its action text and is a chance to Cancel; returns false then.
// Without `oneFileSystem` the window's bar counts the folders walked. With the options'
// IndexRes, .res files join the INS list; with ReadTar, tar archives join the ZIP list.
bool DiscoverFiles(TProgress* progress, const bool* cancel, const std::string& folder,
                   std::int64_t sizeLimit, const std::string& tempFolder,
                   std::vector<std::string>* cifs, std::vector<std::string>* inses,
                   std::vector<std::string>* zips, bool oneFileSystem = false,
                   const TReadOptions& options = TReadOptions());

// The mount points of the disks and network file systems, in mount-table order;
// virtual file systems (proc, sysfs, tmpfs, cgroup, ...) are left out.
std::vector<std::string> MountedDiskRoots();

}  // namespace karven
