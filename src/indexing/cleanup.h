// Thinning out a cell index: repeated cells, records of vanished files, and one
// record per path after several index files were loaded into one.
#pragma once

#include "platform/frontend.h"

namespace karven {

class TCifIndex;

inline constexpr const char* CaptionCleaning = "Cleaning the index...";
inline constexpr const char* CaptionDeadLinksCifs = "1. Cleaning dead links in CIFS...";
inline constexpr const char* CaptionDeadLinksZips = "2. Cleaning dead links in ZIPS...";
inline constexpr const char* CaptionExclusiveCifs = "1. Creating Exclusive Index for CIFs";
inline constexpr const char* CaptionExclusiveZips = "2. Creating Exclusive Index for ZIPs";
// Records between two looks at the progress window and Cancel.
inline constexpr long CleanupCheckpoint = 10;

// Removes each plain-file record whose six cell parameters equal those of an earlier
// record; the first of each group survives and the order of the survivors is kept.
// Archive members are left alone.
void RemoveSameCells(TCifIndex& index, TWindowHandle owner);

// Removes the plain-file and archive records whose file no longer exists.
void RemoveDeadLinks(TCifIndex& index, TWindowHandle owner);

// Keeps one plain-file record and one archive record per path: the one with the
// greatest stamp, and of several such the last.
void MakeExclusive(TCifIndex& index);

}  // namespace karven
