// What the report-style lists of the windows share.
#pragma once

class QAbstractItemView;

namespace karven {

// Keeps the selected row highlighted as when the list has the focus, so that it stays
// clear which row a button acts on after the focus has moved to that button.
void KeepSelectionVisible(QAbstractItemView* list);

}  // namespace karven
