// What the result list does with a hit's file on disk: copying its path, dragging it
// out, saving a member elsewhere. A member's file is its copy extracted from its
// archive, as the viewer opens it.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "storage/ciffile.h"

class QMimeData;

namespace karven {

// The file on disk that holds the record's structure: a plain file's path, or for a
// member its copy in the temporary folder, extracted anew from its archive so that a
// copy another archive left under the same name never stands in for it. "" when there
// is no such file (an archive or member gone since it was indexed).
std::string HitFileOnDisk(const TCifFile& record);

// The text Copy path gives for the records, one a line: a plain file's path; for a
// member its "name{archive}" and, on the next line, the path of its extracted copy
// (left out when it cannot be extracted).
QString HitPathsText(const std::vector<const TCifFile*>& records);

// The records' files as the local file URLs a drag carries out of the list, members
// as their extracted copies; none for a file that is not there.
QMimeData* HitFilesMimeData(const std::vector<const TCifFile*>& records);

}  // namespace karven
